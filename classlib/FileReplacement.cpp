#include <navorin/classlib/FileReplacement.h>

#include <navorin/classlib/CodePage.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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
    if (::faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) Fail(errno, false);

    struct stat st = {};
    if (::fstatat(folder_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) Fail(errno, false);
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

    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(new_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno, true);
        if (n == 0) Fail(EIO, true);
        done += static_cast<std::size_t>(n);
    }
    if (exists) {
        if (::fchmod(new_, mode_) != 0) Fail(errno, false);
        // Only a privileged process may give a file away; for others the new file is
        // theirs, as any file they create.
        if (::fchown(new_, owner_, group_) != 0 && errno != EPERM) Fail(errno, false);
    }
    if (::fsync(new_) != 0) Fail(errno, true);
    if (::renameat(folder_, temporary_.c_str(), folder_, leaf_.c_str()) != 0) Fail(errno, false);
    committed_ = true;
    // The rename itself is only durable once the folder is flushed; a file system that
    // cannot flush a folder says EINVAL.
    if (::fsync(folder_) != 0 && errno != EINVAL) Fail(errno, true);
}

}  // namespace classlib
