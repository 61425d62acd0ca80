#include "browser/webengine/ProfileFolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWebEngineProfile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace browser {

namespace {

constexpr char kLockName[] = "/held";
constexpr auto kAgainSoon = std::chrono::milliseconds(100);
constexpr auto kAgainLater = std::chrono::milliseconds(2000);
// A folder whose lock is not there yet may be one another program is making.
constexpr int kUnlockedGraceSeconds = 600;

void warn(const QString& what)
{
    std::fprintf(stderr, "navorin: %s; the page's storage is kept in memory\n", qPrintable(what));
    std::fflush(stderr);
}

// The folder itself, not a link, this user's and no one else's.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Held with flock: the kernel lets go of it when the process ends, however it ends.
int holdLock(const QByteArray& folder, bool make)
{
    const QByteArray path = folder + kLockName;
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (make ? O_CREAT : 0), 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeEnded(const QString& base)
{
    QDirIterator it(base, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        const QString folder = it.next();
        const QByteArray local = QFile::encodeName(folder);
        if (!isPrivateFolder(local)) continue;
        const int fd = holdLock(local, false);
        if (fd < 0) {
            // Held, or no lock yet: taken for one that is being made unless old.
            const QFileInfo lock(folder + QLatin1String(kLockName));
            const QFileInfo info(folder);
            if (lock.exists() || info.lastModified().secsTo(QDateTime::currentDateTime()) < kUnlockedGraceSeconds) {
                continue;
            }
        }
        QDir(folder).removeRecursively();
        if (fd >= 0) ::close(fd);
    }
}

// The engine still writes a file or two of a profile after the profile is gone
// (the network's state, from its own thread), making the folder anew. Such a
// folder is removed again when the next folder is made and when the program ends.
QStringList& removedFolders()
{
    static QStringList folders;
    return folders;
}

void removeAgain()
{
    for (const QString& folder : std::as_const(removedFolders())) QDir(folder).removeRecursively();
}

void removeAgainLater(const QString& folder)
{
    // The list is made first, so that it is destroyed after the exit's removal.
    static const bool atExit = (removedFolders(), std::atexit(removeAgain), true);
    Q_UNUSED(atExit);
    if (!removedFolders().contains(folder)) removedFolders().append(folder);
    // The engine's last writes follow its profile's end within moments.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        for (const auto delay : {kAgainSoon, kAgainLater})
            QTimer::singleShot(delay, app, [folder] { QDir(folder).removeRecursively(); });
    }
}

}  // namespace

QString ProfileFolder::base()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache)) return cache + QStringLiteral("/navorin-profiles");
    return QDir::tempPath() + QStringLiteral("/navorin-profiles-%1").arg(::geteuid());
}

QWebEngineProfile* ProfileFolder::makeProfile()
{
    const QString base = ProfileFolder::base();
    const QByteArray localBase = QFile::encodeName(base);
    if (::mkdir(localBase.constData(), 0700) != 0 && errno != EEXIST) {
        warn(QStringLiteral("cannot make %1 (%2)").arg(base, QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    if (!isPrivateFolder(localBase)) {
        warn(QStringLiteral("%1 is not a folder of this user's alone").arg(base));
        return nullptr;
    }
    static const bool swept = (removeEnded(base), true);
    Q_UNUSED(swept);
    removeAgain();

    QByteArray folder = localBase + "/XXXXXX";
    if (!::mkdtemp(folder.data())) {
        warn(QStringLiteral("cannot make a folder in %1 (%2)").arg(base, QString::fromLocal8Bit(std::strerror(errno))));
        return nullptr;
    }
    const int lock = holdLock(folder, true);
    const QString path = QFile::decodeName(folder);
    if (lock < 0) {
        QDir(path).removeRecursively();
        warn(QStringLiteral("cannot lock %1").arg(path));
        return nullptr;
    }

    // The storage name only makes the profile one on disk; the path says where.
    auto* profile = new QWebEngineProfile(QStringLiteral("navorin-") + QFileInfo(path).fileName(), nullptr);
    // A profile with a name makes a folder of that name in the program's data
    // folder before it can be told another.
    const QString madeByName = profile->persistentStoragePath();
    profile->setPersistentStoragePath(path);
    if (madeByName != path && madeByName.endsWith(profile->storageName())) {
        QDir(madeByName).removeRecursively();
        removeAgainLater(madeByName);
    }
    profile->setCachePath(path);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    profile->setPersistentPermissionsPolicy(QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory);
#endif
    // A child goes after its parent's own teardown: the folder after the profile.
    auto* owned = new ProfileFolder(path, lock);
    owned->setParent(profile);
    return profile;
}

ProfileFolder::ProfileFolder(QString path, int lock) : path_(std::move(path)), lock_(lock) {}

ProfileFolder::~ProfileFolder()
{
    QDir(path_).removeRecursively();
    ::close(lock_);
    removeAgainLater(path_);
}

}  // namespace browser
