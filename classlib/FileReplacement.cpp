#include "classlib/FileReplacement.h"

#include <navorin/classlib/CodePage.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace classlib {

namespace {

// flock alone would not stop a writer that uses fcntl or lockf, and a process's own
// POSIX record locks never conflict with each other; an open-file-description lock
// conflicts with both kinds, in this process as in others.
int HoldExclusively(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return (errno == EAGAIN || errno == EACCES) ? EBUSY : errno;
    return 0;
}

void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string TemporaryName(const std::string& leaf)
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Short enough that the name stays within NAME_MAX whatever the leaf.
    std::string name = "." + leaf.substr(0, 200) + ".";
    for (int i = 0; i < 8; ++i) name.push_back(kDigits[random() % 36]);
    return name;
}

// The names of a file's extended attributes, ACLs included (system.posix_acl_access);
// none where the file system keeps none. False when they cannot be listed.
bool AttributeNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        if (size == 0) return true;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return false;  // grew meanwhile: ask again
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(name);
    }
    return true;
}

bool AttributeValue(int fd, const std::string& name, std::vector<char>& value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// Gives to the file behind to every extended attribute of from, and only those: a
// default ACL of the folder may have given the new file one the old never had.
bool CopyAttributes(int from, int to)
{
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return false;
    std::vector<char> value;
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    for (const std::string& name : wanted) {
        if (!AttributeValue(from, name, value) || ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}

bool WriteAllAt(int fd, const char* bytes, std::size_t size, int& error)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TFileReplacement::TFileReplacement(const UnicodeString& fileName) : fileName_(fileName)
{
    namespace fs = std::filesystem;
    fs::path path(ToSystemCodePage(fileName));
    if (path.empty()) throw EFCreateError(fileName, ENOENT);
    if (!path.has_filename()) throw EFCreateError(fileName, EISDIR);
    // A link is followed, so the file it names is replaced and the link stays.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        path = fs::canonical(path, ec);
        if (ec) throw EFCreateError(fileName, ec.value());
    }
    leaf_ = path.filename().string();
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");

    folder_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) Fail(errno, false);

    // What the name is comes first: a device in a folder no one may write, /dev, is
    // refused for being a device.
    struct stat st = {};
    if (::fstatat(folder_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) Fail(errno, false);
        // A new file can only be made in a folder we may write.
        if (::faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) Fail(errno, false);
        return;
    }
    if (S_ISDIR(st.st_mode)) Fail(EISDIR, false);
    if (!S_ISREG(st.st_mode)) {
        CloseFd(folder_);
        throw EFCreateError(fileName, u"Not a regular file");
    }
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open must not wait
    // for a writer; fstat then refuses it.
    old_ = ::openat(folder_, leaf_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (old_ < 0) Fail(errno, false);
    if (::fstat(old_, &st) != 0) Fail(errno, false);
    if (!S_ISREG(st.st_mode)) {
        CloseFd(old_);
        CloseFd(folder_);
        throw EFCreateError(fileName, u"Not a regular file");
    }
    if (const int error = HoldExclusively(old_)) Fail(error, false);
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
}

TFileReplacement::~TFileReplacement()
{
    if (!temporary_.empty() && !committed_) ::unlinkat(folder_, temporary_.c_str(), 0);
    CloseFd(new_);
    CloseFd(old_);
    CloseFd(folder_);
}

void TFileReplacement::Fail(int error, bool writing)
{
    if (!temporary_.empty() && !committed_) ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    CloseFd(new_);
    CloseFd(old_);
    CloseFd(folder_);
    if (writing) throw EFWriteError(fileName_, error);
    throw EFCreateError(fileName_, error);
}

void TFileReplacement::Commit(const void* data, std::size_t size)
{
    if (folder_ < 0 || committed_ || !temporary_.empty()) throw EFCreateError(fileName_, EBADF);

    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        Fail(EFBIG, true);
    }
    const char* bytes = static_cast<const char*>(data);
    if (old_ >= 0 && !RenameKeepsTheFile()) {
        WriteInPlace(bytes, size);
        return;
    }

    const bool exists = old_ >= 0;
    for (int attempt = 0; new_ < 0; ++attempt) {
        temporary_ = TemporaryName(leaf_);
        new_ = ::openat(folder_, temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        exists ? 0600 : 0666);
        if (new_ < 0) {
            const int error = errno;
            temporary_.clear();
            if (error != EEXIST || attempt == 100) Fail(error, false);
        }
    }
    if (const int error = HoldExclusively(new_)) Fail(error, false);

    int error = 0;
    if (!WriteAllAt(new_, bytes, size, error)) Fail(error, true);
    // After the bytes, since writing clears a set-user-ID bit and a capability, and
    // the owner before the attributes and the mode, since a change of owner clears them too.
    if (exists && !GiveTheNewFileWhatTheOldIs()) {
        DropTemporary();
        WriteInPlace(bytes, size);
        return;
    }
    if (::fsync(new_) != 0) Fail(errno, true);
    if (::renameat(folder_, temporary_.c_str(), folder_, leaf_.c_str()) != 0) {
        // A file bind-mounted over, or a folder whose rules forbid replacing it: the
        // file itself may still be written.
        error = errno;
        if (!exists || (error != EBUSY && error != EPERM && error != EACCES)) Fail(error, false);
        DropTemporary();
        WriteInPlace(bytes, size);
        return;
    }
    committed_ = true;
    // The rename itself is only durable once the folder is flushed; a file system that
    // cannot flush a folder says EINVAL.
    if (::fsync(folder_) != 0 && errno != EINVAL) Fail(errno, true);
}

bool TFileReplacement::RenameKeepsTheFile() const
{
    struct stat file = {};
    struct stat folder = {};
    if (::fstat(old_, &file) != 0 || ::fstat(folder_, &folder) != 0) return false;
    // Another name would keep the old bytes.
    if (file.st_nlink != 1) return false;
    if (::faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
    // In a sticky folder only the file's owner, the folder's or a privileged process
    // may replace the name.
    const uid_t self = ::geteuid();
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    return !sticky || self == 0 || file.st_uid == self || folder.st_uid == self;
}

bool TFileReplacement::GiveTheNewFileWhatTheOldIs()
{
    struct stat st = {};
    if (::fstat(new_, &st) != 0) return false;
    // Only a privileged process may give a file away, and others only to a group of theirs.
    if ((st.st_uid != owner_ || st.st_gid != group_) && ::fchown(new_, owner_, group_) != 0) return false;
    if (!CopyAttributes(old_, new_)) return false;
    if (::fchmod(new_, mode_) != 0) return false;
    return ::fstat(new_, &st) == 0 && st.st_uid == owner_ && st.st_gid == group_ && (st.st_mode & 07777) == mode_;
}

void TFileReplacement::DropTemporary()
{
    ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    CloseFd(new_);
}

void TFileReplacement::WriteInPlace(const char* bytes, std::size_t size)
{
    struct stat st = {};
    if (::fstat(old_, &st) != 0) Fail(errno, true);
    const off_t oldSize = st.st_size;
    // The space first, so a full disk is found before any old byte is overwritten.
    // Space reserved past the end and not used is given back by the truncation.
    if (size > 0) {
        int error = 0;
        if (::fallocate(old_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
            error = errno;
            if (error == EOPNOTSUPP || error == ENOSYS) error = ::posix_fallocate(old_, 0, static_cast<off_t>(size));
        }
        if (error != 0) {
            // The old bytes are intact either way; this only gives back what was reserved.
            [[maybe_unused]] const int trimmed = ::ftruncate(old_, oldSize);
            Fail(error, true);
        }
    }
    int error = 0;
    if (!WriteAllAt(old_, bytes, size, error)) Fail(error, true);
    if (::ftruncate(old_, static_cast<off_t>(size)) != 0) Fail(errno, true);
    if (::fsync(old_) != 0) Fail(errno, true);
    committed_ = true;
}

}  // namespace classlib
