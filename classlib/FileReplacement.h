#pragma once

#include <navorin/classlib/SysUtils.h>

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace classlib {

// A file whose content is replaced whole. Where a rename keeps everything the file
// is, the new content goes to a temporary file beside it, which is given the old
// one's owner, group, permission bits and extended attributes (ACLs included), is
// flushed to the disk and then renamed over it: a failure at any point, the process
// killed included, leaves the old file's bytes.
//
// Where a rename would change what the file is, or is not allowed though the file
// may be written, the new bytes go into the file itself: when it has more than one
// hard link, an owner, group or attribute the new file cannot be given, or lies in
// a folder we may not write (a sticky one included, for another's file). The space
// is reserved first (fallocate), so a full disk is found before any old byte is
// overwritten; then the bytes are written, the file is cut to their length and
// flushed. Only a failure of the disk itself, or the process killed, in the middle
// of that write can leave part of the new content over the old.
//
// From construction until destruction the file is held exclusively, against flock
// and against POSIX record locks alike. A rename gives the name a new inode, so then
// two files are held: the old one from the start, and the new one from before it
// takes the name until the end.
class TFileReplacement : public TObject {
public:
    // Checks the name and holds the existing file; nothing on disk changes. A link on
    // the way is followed, so the file it names is replaced and the link stays. But in
    // a sticky folder anyone may write (as /tmp), a link or a file owned neither by
    // the effective user nor by the folder's owner is another user's: such a link is
    // not followed and such a file is not written, as the kernel's protected_symlinks
    // and protected_regular rules have it, whatever the machine sets them to.
    // Raises EFCreateError: missing folder, a link to nothing, a directory, FIFO or
    // device (whatever the folder's rights), no right to write the file (or, for a
    // new file, the folder), a link or file of another user's as above ("Permission
    // denied: ..."), or a file held by someone else ("Device or resource busy").
    explicit TFileReplacement(const UnicodeString& fileName);
    ~TFileReplacement() override;

    // Puts the bytes in place of the file, keeping its owner, group, permission bits,
    // attributes and links (a new file gets the creation mode under the umask). Raises EFWriteError with the system's
    // reason when the bytes cannot be written or flushed (a full disk, the file-size
    // limit), or EFCreateError when the temporary file cannot be made or renamed, or
    // when a name that was free at construction has been taken since ("File exists").
    // A size beyond RLIMIT_FSIZE is refused before anything is written: the write
    // would raise SIGXFSZ, which ends the process unless it ignores the signal, and
    // a class library has no business changing a process-wide signal disposition.
    void Commit(const void* data, std::size_t size);

private:
    [[noreturn]] void Fail(int error, bool writing);
    [[noreturn]] void Refuse(const UnicodeString& reason);
    void OpenFolder(int at, const std::string& leaf);
    void OpenNew(int at, const std::string& leaf);
    bool OpenExisting(int at, const std::string& leaf, const struct stat& seen, const struct stat& folder);
    bool RenameKeepsTheFile() const;
    bool GiveTheNewFileWhatTheOldIs();
    void DropTemporary();
    void WriteInPlace(const char* bytes, std::size_t size);

    UnicodeString fileName_;
    std::string leaf_;
    int folder_ = -1;
    int old_ = -1;
    int new_ = -1;
    std::string temporary_;
    bool committed_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

}  // namespace classlib
