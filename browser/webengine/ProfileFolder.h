#pragma once

#include <QObject>
#include <QString>

class QWebEngineProfile;

namespace browser {

// A folder of one profile's own for what its pages store (IndexedDB, local
// storage, caches' indexes): made private (mode 0700) and unique, and removed
// when the profile goes, whose child it is. An off-the-record profile keeps all
// of that in the program's own memory, where a page could grow it without end; on
// disk the engine's quota bounds it, and the program's memory stays as it was.
//
// A program that ended without removing its folders (killed, crashed) leaves
// them behind; the next one to make a folder removes every folder whose program
// has ended, known by a lock the kernel drops with the process.
class ProfileFolder final : public QObject {
public:
    // A profile over a new folder, with cookies and the HTTP cache in memory;
    // nullptr when no folder could be made (the reason is on stderr).
    static QWebEngineProfile* makeProfile();
    ~ProfileFolder() override;
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;

    const QString& path() const { return path_; }

    // Where the folders are made: under the user's cache folder, on disk, or in
    // the temporary folder when there is none. Not the runtime folder: it is
    // memory, as the temporary folder is on some systems.
    static QString base();

private:
    ProfileFolder(QString path, int lock);

    QString path_;
    int lock_;
};

}  // namespace browser
