#include "classlib/FileReplacement.h"

#include <navorin/classlib/CodePage.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace classlib {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

constexpr char16_t kLinkOfAnother[] =
    u"Permission denied: a link another user made in a shared folder (sticky and open to all) is not followed";
constexpr char16_t kFileOfAnother[] =
    u"Permission denied: another user's file in a shared folder (sticky and open to all) is not written";
// Under a name that another process keeps swapping, each look may lose the race.
constexpr char16_t kNameKeepsChanging[] =
    u"Resource temporarily unavailable: the name kept changing while it was opened";

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Puts the names the path is made of before the ones still to walk. A path that ends
// in a slash or "." names a folder: its last name is left as ".", so what comes
// before it must be a folder, as the kernel has it.
void Prepend(std::deque<std::string>& names, const std::string& path)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = end + 1;
    }
    if (path.ends_with('/') || path.ends_with("/.") || path == ".") parts.emplace_back(".");
    names.insert(names.begin(), parts.begin(), parts.end());
}

// The text of the link the descriptor (O_PATH, O_NOFOLLOW) holds.
int LinkText(int link, std::string& text)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Moves at into the folder of that name. False when it cannot: error is 0 when the
// name holds something else or a link, to be looked at, else the reason. O_DIRECTORY,
// so an automounted folder is mounted as the kernel would.
bool EnterFolder(Descriptor& at, const std::string& name, int& error)
{
    Descriptor next(::openat(at.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    error = next.Get() >= 0 || errno == ENOTDIR || errno == ELOOP ? 0 : errno;
    if (next.Get() < 0) return false;
    at = std::move(next);
    return true;
}

// Puts the text of the link (an O_PATH, O_NOFOLLOW descriptor) before the names still
// to walk, from the root for an absolute one.
int Follow(Descriptor& at, int link, std::deque<std::string>& names)
{
    std::string target;
    if (const int error = LinkText(link, target)) return error;
    if (target.empty()) return ENOENT;
    if (target.front() == '/') {
        Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (root.Get() < 0) return errno;
        at = std::move(root);
    }
    Prepend(names, target);
    return 0;
}

// The kernel's protected_symlinks and protected_regular rules, applied here whatever
// they are set to: in a sticky folder anyone may write, a link or a file that neither
// its folder's owner nor this process made is someone else's trap, not ours to follow
// or write.
bool PlacedByAnother(const struct stat& folder, const struct stat& entry)
{
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && entry.st_uid != folder.st_uid && entry.st_uid != ::geteuid();
}

// Where a path leads: the folder its last name is in, and what that name is when
// something holds it.
struct Place {
    Descriptor folder{-1};
    std::string leaf;
    bool exists = false;
    struct stat seen = {};
    struct stat folderSeen = {};
    const char16_t* refusal = nullptr;  // with EACCES, a rule's refusal
};

// The path is walked a name at a time, each opened in the folder opened before it and
// never followed by the kernel, so that every link met is judged by the rule above
// whatever the machine's settings, and what is opened is what was judged.
int Walk(const std::string& path, Place& place)
{
    std::deque<std::string> names;
    Prepend(names, path);
    Descriptor at(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.Get() < 0) return errno;
    int links = 0;
    bool lastIsALink = false;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        int error = 0;
        if (!last && EnterFolder(at, name, error)) continue;
        if (error != 0) return error;
        // What the name is comes first, without opening what it names: a device in a
        // folder no one may write, /dev, is refused for being a device.
        Descriptor entry(::openat(at.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.Get() < 0) {
            // A link to nothing is refused rather than made to name a new file.
            if (!last || errno != ENOENT || lastIsALink) return errno;
            place.leaf = name;
            break;
        }
        if (::fstat(entry.Get(), &place.seen) != 0 || ::fstat(at.Get(), &place.folderSeen) != 0) return errno;
        if (S_ISLNK(place.seen.st_mode)) {
            if (++links > kMaxLinks) return ELOOP;
            if (PlacedByAnother(place.folderSeen, place.seen)) {
                place.refusal = kLinkOfAnother;
                return EACCES;
            }
            if ((error = Follow(at, entry.Get(), names)) != 0) return error;
            lastIsALink = lastIsALink || last;
        } else if (last) {
            place.exists = true;
            place.leaf = name;
        } else if (S_ISDIR(place.seen.st_mode)) {
            // A folder that took the name since the first look.
            at = std::move(entry);
        } else {
            return ENOTDIR;
        }
    }
    place.folder = std::move(at);
    return 0;
}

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
    const std::string path = ToSystemCodePage(fileName);
    if (path.empty()) throw EFCreateError(fileName, ENOENT);
    if (path.back() == '/') throw EFCreateError(fileName, EISDIR);
    for (int look = 0;; ++look) {
        Place place;
        if (const int error = Walk(path, place)) {
            if (place.refusal) Refuse(place.refusal);
            Fail(error, false);
        }
        if (!place.exists) {
            OpenNew(place.folder.Get(), place.leaf);
            return;
        }
        if (OpenExisting(place.folder.Get(), place.leaf, place.seen, place.folderSeen)) return;
        // A link took the name since the look, or nothing holds it now: look again, but
        // not forever at a name that changes each time.
        if (look == kMaxLinks) Refuse(kNameKeepsChanging);
    }
}

void TFileReplacement::OpenFolder(int at, const std::string& leaf)
{
    leaf_ = leaf;
    folder_ = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) Fail(errno, false);
}

void TFileReplacement::OpenNew(int at, const std::string& leaf)
{
    OpenFolder(at, leaf);
    // A new file can only be made in a folder we may write.
    if (::faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) Fail(errno, false);
}

bool TFileReplacement::OpenExisting(int at, const std::string& leaf, const struct stat& seen, const struct stat& folder)
{
    OpenFolder(at, leaf);
    if (S_ISDIR(seen.st_mode)) Fail(EISDIR, false);
    if (!S_ISREG(seen.st_mode)) Refuse(u"Not a regular file");
    if (PlacedByAnother(folder, seen)) Refuse(kFileOfAnother);
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open must not
    // wait for a writer; what was opened is judged again on its descriptor.
    old_ = ::openat(folder_, leaf_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (old_ < 0 && (errno == ELOOP || errno == ENOENT)) {
        CloseFd(folder_);
        return false;
    }
    if (old_ < 0) Fail(errno, false);
    struct stat st = {};
    struct stat now = {};
    if (::fstat(old_, &st) != 0 || ::fstat(folder_, &now) != 0) Fail(errno, false);
    if (!S_ISREG(st.st_mode)) Refuse(u"Not a regular file");
    if (PlacedByAnother(now, st)) Refuse(kFileOfAnother);
    if (const int error = HoldExclusively(old_)) Fail(error, false);
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
    return true;
}

TFileReplacement::~TFileReplacement()
{
    if (!temporary_.empty() && !committed_) ::unlinkat(folder_, temporary_.c_str(), 0);
    CloseFd(new_);
    CloseFd(old_);
    CloseFd(folder_);
}

void TFileReplacement::Refuse(const UnicodeString& reason)
{
    CloseFd(old_);
    CloseFd(folder_);
    throw EFCreateError(fileName_, reason);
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
    if (!exists) {
        // The name was free when looked at: whatever took it since, another user's link
        // or file among them, is left where it is. A file system that cannot say so
        // (EINVAL) gets the plain rename.
        if (::renameat2(folder_, temporary_.c_str(), folder_, leaf_.c_str(), RENAME_NOREPLACE) == 0) {
            committed_ = true;
        } else if (errno != EINVAL) {
            Fail(errno, false);
        }
    }
    if (!committed_ && ::renameat(folder_, temporary_.c_str(), folder_, leaf_.c_str()) != 0) {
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
