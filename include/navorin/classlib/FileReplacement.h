#pragma once

#include <navorin/Export.h>
#include <navorin/classlib/SysUtils.h>

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace classlib {

// A file that is replaced whole or not at all: the new content goes to a temporary
// file beside it, is flushed to the disk and then renamed over the old one, so a
// failure at any point, the process killed included, leaves the old file's bytes.
//
// From construction until destruction the file is held exclusively, against flock
// and against POSIX record locks alike. The rename gives the name a new inode, so
// two files are held: the old one from the start, and the new one from before it
// takes the name until the end.
class NAVORIN_EXPORT TFileReplacement : public TObject {
public:
    // Checks the folder and holds the existing file; nothing on disk changes.
    // Raises EFCreateError: missing folder, no right to write, a directory, FIFO or
    // device, or a file held by someone else ("Device or resource busy").
    explicit TFileReplacement(const UnicodeString& fileName);
    ~TFileReplacement() override;

    // Puts the bytes in place of the file, keeping its permission bits (a new file
    // gets the creation mode under the umask). Raises EFWriteError with the system's
    // reason when the bytes cannot be written or flushed (a full disk, the file-size
    // limit), or EFCreateError when the temporary file cannot be made or renamed.
    // A size beyond RLIMIT_FSIZE is refused before anything is written: the write
    // would raise SIGXFSZ, which ends the process unless it ignores the signal, and
    // a class library has no business changing a process-wide signal disposition.
    void Commit(const void* data, std::size_t size);

private:
    [[noreturn]] void Fail(int error, bool writing);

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
