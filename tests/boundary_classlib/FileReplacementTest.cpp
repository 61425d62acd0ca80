#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>

#include "TempDir.h"
#include "classlib/FileReplacement.h"
#include "tests/support/ChildProcess.h"

#include <acl/libacl.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <set>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <vector>

namespace navorin::test {
namespace {

using classlib::FromSystemCodePage;

// What another process gets when it tries to take the file now, by each kind of lock.
std::string TryLocks(const std::filesystem::path& file)
{
    return RunInChild([&] {
        const int fd = ::open(file.c_str(), O_RDWR);
        if (fd < 0) return std::string("open: ") + std::strerror(errno);
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        const bool record = ::fcntl(fd, F_SETLK, &l) == 0;
        const bool flocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        return std::string(record ? "fcntl free" : "fcntl held") + ", " + (flocked ? "flock free" : "flock held");
    });
}

using FileReplacementTest = TempDirTest;

TEST_F(FileReplacementTest, HoldsTheOldFileThenTheNewOneUntilDestroyed)
{
    const auto file = Dir() / "page.html";
    WriteAll(file, "old");
    {
        classlib::TFileReplacement replacement(FromSystemCodePage(file.string()));
        EXPECT_EQ(TryLocks(file), "fcntl held, flock held") << "the old file, before the new content";
        EXPECT_THROW(classlib::TFileStream(FromSystemCodePage(file.string()), classlib::fmCreate),
                     classlib::EFCreateError)
            << "and against this process's own streams";
        EXPECT_EQ(ReadAll(file), "old");
        replacement.Commit("new", 3);
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(TryLocks(file), "fcntl held, flock held") << "the new file, once it has the name";
    }
    EXPECT_EQ(TryLocks(file), "fcntl free, flock free");
}

TEST_F(FileReplacementTest, DestroyedWithoutCommitChangesNothing)
{
    const auto file = Dir() / "page.html";
    WriteAll(file, "old");
    {
        classlib::TFileReplacement replacement(FromSystemCodePage(file.string()));
    }
    {
        classlib::TFileReplacement fresh(FromSystemCodePage((Dir() / "fresh.html").string()));
    }
    EXPECT_EQ(ReadAll(file), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), {}), 1);
}

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
const std::string kOldBytes(10000, 'o');
const std::string kNewBytes = "<html><body>new, shorter than the old</body></html>";

bool Root() { return ::geteuid() == 0; }

// Every extended attribute of the file, ACLs included, by name.
std::map<std::string, std::string> Attributes(const fs::path& file)
{
    std::map<std::string, std::string> out;
    char names[4096];
    const ssize_t size = ::llistxattr(file.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t n = ::lgetxattr(file.c_str(), names + at, value, sizeof value);
        out[names + at] = n < 0 ? std::string("unreadable: ") + std::strerror(errno)
                                : std::string(value, static_cast<std::size_t>(n));
    }
    return out;
}

std::string AclText(const fs::path& file)
{
    acl_t acl = ::acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
    if (!acl) return std::string("no ACL: ") + std::strerror(errno);
    char* text = ::acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    std::string out = text ? text : "unprintable";
    ::acl_free(text);
    ::acl_free(acl);
    return out;
}

// What a file is, beyond its bytes.
struct Identity {
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    nlink_t links = 0;
};

Identity IdentityOf(const fs::path& file)
{
    struct stat st = {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return {st.st_ino, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_nlink};
}

// The file's owner, group and mode, then a user attribute and an ACL with a named
// entry, whose mask and other entries agree with the mode. An empty answer is
// success, else the reason the case cannot be made here.
std::string Dress(const fs::path& file, uid_t owner, gid_t group, mode_t mode)
{
    if (::lchown(file.c_str(), owner, group) != 0 && (owner != ::geteuid() || group != ::getegid())) {
        return std::string("chown: ") + std::strerror(errno);
    }
    if (::chmod(file.c_str(), mode) != 0) return std::string("chmod: ") + std::strerror(errno);
    if (::setxattr(file.c_str(), "user.navorin", "kept", 4, 0) != 0) {
        return std::string("no user attributes on this file system (") + std::strerror(errno) + ")";
    }
    const auto bits = [](mode_t m) {
        return std::string(m & 4 ? "r" : "-") + (m & 2 ? "w" : "-") + (m & 1 ? "x" : "-");
    };
    const std::string text =
        "u::" + bits(mode >> 6) + ",u:4242:r--,g::" + bits(mode >> 3) + ",m::" + bits(mode >> 3) + ",o::" + bits(mode);
    acl_t acl = ::acl_from_text(text.c_str());
    if (!acl) return "acl_from_text " + text;
    const int set = ::acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl);
    ::acl_free(acl);
    if (set != 0) return std::string("no ACLs on this file system (") + std::strerror(errno) + ")";
    // acl_set_file keeps the setuid, setgid and sticky bits, but chmod again for certain.
    if (::chmod(file.c_str(), mode) != 0) return std::string("chmod: ") + std::strerror(errno);
    return {};
}

// Who saves: a process without privileges (root becomes nobody for it, a normal
// user stays as it is), or root itself.
enum class Saver { Unprivileged, Root };

struct Place {
    fs::path folder;
    fs::path file;
    fs::path otherLink;  // empty unless the case makes one
};

struct IdentityCase {
    const char* name;
    Saver saver;
    bool inPlace;           // the file keeps its inode; else a renamed copy takes the name
    const char* needsRoot;  // why the case needs root to be made, or nullptr
    // Makes the folder and the file; an empty answer is success, else why it cannot be made.
    std::function<std::string(Place&)> make;
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

// The owner the unprivileged saver runs as.
uid_t SaverUid() { return Root() ? kNobody : ::geteuid(); }
gid_t SaverGid() { return Root() ? kNoGroup : ::getegid(); }

std::string MakeFolder(const fs::path& folder, uid_t owner, gid_t group, mode_t mode)
{
    fs::create_directory(folder);
    if (::chown(folder.c_str(), owner, group) != 0 && Root()) return std::string("chown: ") + std::strerror(errno);
    if (::chmod(folder.c_str(), mode) != 0) return std::string("chmod: ") + std::strerror(errno);
    return {};
}

std::string MakeFile(const Place& p, uid_t owner, gid_t group, mode_t mode)
{
    std::ofstream(p.file, std::ios::binary) << kOldBytes;
    return Dress(p.file, owner, group, mode);
}

gid_t StaffGroup()
{
    const struct group* g = ::getgrnam("staff");
    return g ? g->gr_gid : 50;
}

// A writable folder of the saver's with the saver's file in it, then the change.
std::function<std::string(Place&)> OwnFile(const std::function<std::string(Place&)>& then = {})
{
    return [then](Place& p) {
        std::string e = MakeFolder(p.folder, SaverUid(), SaverGid(), 0755);
        if (e.empty()) e = MakeFile(p, SaverUid(), SaverGid(), 0640);
        if (e.empty() && then) e = then(p);
        return e;
    };
}

const IdentityCase kIdentityCases[] = {
    {"OwnFileInItsOwnFolderIsRenamedOver", Saver::Unprivileged, false, nullptr, OwnFile()},
    {"SecondHardLinkSeesTheNewBytes", Saver::Unprivileged, true, nullptr, OwnFile([](Place& p) {
         p.otherLink = p.folder / "other-name.html";
         return ::link(p.file.c_str(), p.otherLink.c_str()) == 0 ? std::string() : std::strerror(errno);
     })},
    {"FolderTheSaverCannotWrite", Saver::Unprivileged, true, nullptr,
     [](Place& p) {
         std::string e = MakeFolder(p.folder, SaverUid(), SaverGid(), 0755);
         if (e.empty()) e = MakeFile(p, SaverUid(), SaverGid(), 0644);
         // Root, the folder's owner, keeps it; the saver may only write the file.
         if (e.empty()) e = MakeFolder(p.folder, 0, 0, 0555);
         return e;
     }},
    {"OwnerTheSaverCannotGive", Saver::Unprivileged, true, "a file of another owner",
     [](Place& p) {
         std::string e = MakeFolder(p.folder, SaverUid(), SaverGid(), 0755);
         return e.empty() ? MakeFile(p, 0, 0, 0666) : e;
     }},
    {"GroupTheSaverIsNotIn", Saver::Unprivileged, true, "a file of a group its owner is not in",
     [](Place& p) {
         std::string e = MakeFolder(p.folder, SaverUid(), SaverGid(), 0755);
         return e.empty() ? MakeFile(p, SaverUid(), StaffGroup(), 0664) : e;
     }},
    {"AttributeTheSaverCannotSet", Saver::Unprivileged, true, "an attribute in the security namespace",
     OwnFile([](Place& p) {
         return ::setxattr(p.file.c_str(), "security.navorin", "root's", 6, 0) == 0
                    ? std::string()
                    : std::string("no security attributes here (") + std::strerror(errno) + ")";
     })},
    {"AnotherOwnersFileInAStickyFolder", Saver::Unprivileged, true, "a file of another owner",
     [](Place& p) {
         std::string e = MakeFolder(p.folder, 0, 0, 01777);
         return e.empty() ? MakeFile(p, 0, StaffGroup(), 0666) : e;
     }},
    {"RootGivesTheNewFileTheOwnerGroupAndSetIdBits", Saver::Root, false, "root as the saver",
     [](Place& p) {
         std::string e = MakeFolder(p.folder, 0, 0, 0755);
         return e.empty() ? MakeFile(p, kNobody, StaffGroup(), 06750) : e;
     }},
};

class FileIdentity : public TempDirTest, public ::testing::WithParamInterface<IdentityCase> {};

// Makes this process the case's saver; an empty answer is success.
std::string BecomeSaver(Saver saver)
{
    if (saver == Saver::Unprivileged && Root() &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
        return std::string("cannot become nobody: ") + std::strerror(errno);
    }
    return {};
}

std::string SaveHere(const fs::path& file)
{
    try {
        classlib::TFileReplacement replacement(FromSystemCodePage(file.string()));
        replacement.Commit(kNewBytes.data(), kNewBytes.size());
        return std::string("saved");
    } catch (const classlib::Exception& e) {
        return std::string(e.what());
    }
}

// Saves in a child process, as the case's saver.
std::string SaveAs(Saver saver, const fs::path& file)
{
    return RunInChild([&] {
        if (std::string why = BecomeSaver(saver); !why.empty()) return why;
        return SaveHere(file);
    });
}

TEST_P(FileIdentity, KeepsBytesOwnerModeLinksAndAttributes)
{
    const IdentityCase& c = GetParam();
    if (c.needsRoot && !Root()) GTEST_SKIP() << "making " << c.needsRoot << " needs root";
    Place p{Dir() / "folder", Dir() / "folder" / "page.html", {}};
    // A folder left unwritable could not be removed by a normal user.
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> writable(
        &p.folder, [](const fs::path* f) { ::chmod(f->c_str(), 0755); });
    if (const std::string why = c.make(p); !why.empty()) GTEST_SKIP() << "cannot make the case here: " << why;
    const Identity before = IdentityOf(p.file);
    const auto attributes = Attributes(p.file);
    const std::string acl = AclText(p.file);
    ASSERT_EQ(attributes.count("user.navorin"), 1u);
    const auto entries = std::distance(fs::directory_iterator(p.folder), {});

    EXPECT_EQ(SaveAs(c.saver, p.file), "saved");

    for (const fs::path& name : {p.file, p.otherLink}) {
        if (name.empty()) continue;
        const std::string bytes = TempDirTest::ReadAll(name);
        EXPECT_TRUE(bytes == kNewBytes) << name.filename() << ": " << bytes.size() << " bytes: " << bytes.substr(0, 40);
    }
    const Identity after = IdentityOf(p.file);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode << " for " << before.mode;
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(Attributes(p.file), attributes);
    EXPECT_EQ(AclText(p.file), acl);
    EXPECT_EQ(after.inode == before.inode, c.inPlace)
        << (c.inPlace ? "written in place" : "a rename keeps all of it, so the copy is renamed over");
    EXPECT_EQ(std::distance(fs::directory_iterator(p.folder), {}), entries) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(Cases, FileIdentity, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Another user, neither the saver nor the shared folder's owner.
constexpr uid_t kOther = 4243;
constexpr gid_t kOtherGroup = 4243;

constexpr char kLinkOfAnother[] =
    "Permission denied: a link another user made in a shared folder (sticky and open to all) is not followed";
constexpr char kFileOfAnother[] =
    "Permission denied: another user's file in a shared folder (sticky and open to all) is not written";

// The folders of a case, under the test's own: home (the saver's), shared (root's,
// sticky and open to all, as /tmp) and root's own (whose files a trap would aim at).
struct Scene {
    fs::path home;
    fs::path shared;
    fs::path roots;
    fs::path save;                  // the name saved to
    std::vector<fs::path> written;  // the files that get the new bytes, or may
    fs::path swapped[2];            // names exchanged while saves run, if any
};

std::string Chown(const fs::path& entry, uid_t owner, gid_t group)
{
    if (::lchown(entry.c_str(), owner, group) == 0 || (owner == ::geteuid() && group == ::getegid())) return {};
    return "lchown " + entry.filename().string() + ": " + std::strerror(errno);
}

std::string File(const fs::path& file, uid_t owner, gid_t group, mode_t mode)
{
    std::ofstream(file, std::ios::binary) << kOldBytes;
    if (::chmod(file.c_str(), mode) != 0) return std::string("chmod: ") + std::strerror(errno);
    return Chown(file, owner, group);
}

std::string Link(const fs::path& link, const fs::path& target, uid_t owner, gid_t group)
{
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    return ec ? "symlink: " + ec.message() : Chown(link, owner, group);
}

// One the saver may open, so the open itself reaches what took the name.
std::string Fifo(const fs::path& fifo, uid_t owner, gid_t group)
{
    if (::mkfifo(fifo.c_str(), 0600) != 0) return std::string("mkfifo: ") + std::strerror(errno);
    return Chown(fifo, owner, group);
}

std::string HardLink(const fs::path& from, const fs::path& to)
{
    return ::link(from.c_str(), to.c_str()) == 0 ? std::string() : std::string("link: ") + std::strerror(errno);
}

// Runs each step until one says why the case cannot be made.
std::string Steps(std::initializer_list<std::function<std::string()>> steps)
{
    for (const auto& step : steps) {
        if (std::string why = step(); !why.empty()) return why;
    }
    return {};
}

// Every entry under dir, but the ones left out, with its kind, owner, mode and bytes
// or link text: equal snapshots mean nothing else was touched or left behind.
std::string Snapshot(const fs::path& dir, const std::vector<fs::path>& leftOut)
{
    std::string s;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (std::find(leftOut.begin(), leftOut.end(), e.path()) != leftOut.end()) continue;
        struct stat st = {};
        ::lstat(e.path().c_str(), &st);
        s += e.path().lexically_relative(dir).string() + " " + std::to_string(st.st_uid) + " " +
             std::to_string(st.st_mode) + ": ";
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            s += bytes == kOldBytes ? "the old bytes" : bytes == kNewBytes ? "the new bytes" : bytes;
        }
        if (S_ISLNK(st.st_mode)) s += "-> " + fs::read_symlink(e.path()).string();
        s += "\n";
    }
    return s;
}

// What the name is, for a name a swap moves: the link's text, or the kind.
std::string Kind(const fs::path& name)
{
    struct stat st = {};
    if (::lstat(name.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(name).string();
    if (S_ISFIFO(st.st_mode)) return "fifo";
    return S_ISREG(st.st_mode) ? "file" : "other";
}

struct RuleCase {
    const char* name;
    Saver saver;
    const char* needsRoot;  // why the case needs root to be made, or nullptr
    const char* outcome;    // "saved" or the refusal's reason
    // For a swap, the other end a save may come to; the saves must meet both.
    const char* otherOutcome;
    std::function<std::string(Scene&)> make;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

const RuleCase kRuleCases[] = {
    {"NewFileIsCreated", Saver::Unprivileged, nullptr, "saved", nullptr,
     [](Scene& s) {
         s.save = s.home / "page.html";
         s.written = {s.save};
         return std::string();
     }},
    {"ExistingFileIsReplaced", Saver::Unprivileged, nullptr, "saved", nullptr,
     [](Scene& s) {
         s.save = s.home / "page.html";
         s.written = {s.save};
         return File(s.save, SaverUid(), SaverGid(), 0644);
     }},
    {"OwnLinkInOwnFolderWritesItsTargetAndStays", Saver::Unprivileged, nullptr, "saved", nullptr,
     [](Scene& s) {
         s.save = s.home / "page.html";
         s.written = {s.home / "real.html"};
         return Steps({[&] { return File(s.home / "real.html", SaverUid(), SaverGid(), 0644); },
                       [&] { return Link(s.save, "real.html", SaverUid(), SaverGid()); }});
     }},
    {"OwnLinkToNothingCreatesNothing", Saver::Unprivileged, nullptr, "No such file or directory", nullptr,
     [](Scene& s) {
         s.save = s.home / "page.html";
         return Link(s.save, "missing.html", SaverUid(), SaverGid());
     }},
    {"OwnLinkInASharedFolderIsFollowed", Saver::Unprivileged, "a shared folder of root's", "saved", nullptr,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         s.written = {s.home / "real.html"};
         return Steps({[&] { return File(s.home / "real.html", SaverUid(), SaverGid(), 0644); },
                       [&] { return Link(s.save, s.home / "real.html", SaverUid(), SaverGid()); }});
     }},
    {"FolderOwnersLinkInASharedFolderIsFollowed", Saver::Unprivileged, "a shared folder of root's", "saved", nullptr,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         s.written = {s.home / "real.html"};
         return Steps({[&] { return File(s.home / "real.html", SaverUid(), SaverGid(), 0644); },
                       [&] { return Link(s.save, s.home / "real.html", 0, 0); }});
     }},
    {"AnotherUsersLinkInASharedFolderIsNotFollowed", Saver::Unprivileged, "another user's link", kLinkOfAnother,
     nullptr,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         return Steps({[&] { return File(s.home / "authorized_keys", SaverUid(), SaverGid(), 0600); },
                       [&] { return Link(s.save, s.home / "authorized_keys", kOther, kOtherGroup); }});
     }},
    {"AnotherUsersLinkInASharedFolderIsNotFollowedByRoot", Saver::Root, "another user's link", kLinkOfAnother, nullptr,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         return Steps({[&] { return File(s.roots / "authorized_keys", 0, 0, 0600); },
                       [&] { return Link(s.save, s.roots / "authorized_keys", kOther, kOtherGroup); }});
     }},
    {"AnotherUsersLinkToAFolderOnTheWayIsNotFollowed", Saver::Root, "another user's link", kLinkOfAnother, nullptr,
     [](Scene& s) {
         s.save = s.shared / "ssh" / "authorized_keys";
         return Steps({[&] { return File(s.roots / "authorized_keys", 0, 0, 0600); },
                       [&] { return Link(s.shared / "ssh", s.roots, kOther, kOtherGroup); }});
     }},
    {"AnotherUsersLinkReachedThroughOwnLinkIsNotFollowed", Saver::Root, "another user's link", kLinkOfAnother, nullptr,
     [](Scene& s) {
         s.save = s.roots / "page.html";
         return Steps({[&] { return File(s.roots / "authorized_keys", 0, 0, 0600); },
                       [&] { return Link(s.shared / "hop", s.roots / "authorized_keys", kOther, kOtherGroup); },
                       [&] { return Link(s.save, "../shared/hop", 0, 0); }});
     }},
    {"AnotherUsersFileInASharedFolderIsNotWritten", Saver::Unprivileged, "another user's file", kFileOfAnother, nullptr,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         return File(s.save, kOther, kOtherGroup, 0666);
     }},
    {"AnotherUsersFileInASharedFolderIsNotWrittenByRoot", Saver::Root, "another user's file", kFileOfAnother, nullptr,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         return File(s.save, kOther, kOtherGroup, 0644);
     }},
    {"AnotherUsersFileReachedThroughOwnLinkIsNotWritten", Saver::Root, "another user's file", kFileOfAnother, nullptr,
     [](Scene& s) {
         s.save = s.roots / "page.html";
         return Steps({[&] { return File(s.shared / "page.html", kOther, kOtherGroup, 0644); },
                       [&] { return Link(s.save, s.shared / "page.html", 0, 0); }});
     }},
    // The file has a second name, so it is written in place and the swapped names stay
    // what they were made: a regular file and the thing swapped with it.
    {"FifoSwappedWithTheFileNeverBlocks", Saver::Unprivileged, nullptr, "saved", "Not a regular file",
     [](Scene& s) {
         s.save = s.home / "page.html";
         s.swapped[0] = s.save;
         s.swapped[1] = s.home / "spare";
         s.written = {s.save, s.swapped[1], s.home / "second.html"};
         return Steps({[&] { return File(s.save, SaverUid(), SaverGid(), 0644); },
                       [&] { return HardLink(s.save, s.home / "second.html"); },
                       [&] { return Fifo(s.swapped[1], SaverUid(), SaverGid()); }});
     }},
    {"AnotherUsersLinkSwappedWithTheFileIsNeverFollowed", Saver::Root, "another user's link", "saved", kLinkOfAnother,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         s.swapped[0] = s.save;
         s.swapped[1] = s.shared / "spare";
         s.written = {s.save, s.swapped[1], s.roots / "second.html"};
         return Steps({[&] { return File(s.roots / "authorized_keys", 0, 0, 0600); },
                       [&] { return File(s.save, 0, 0, 0644); },
                       [&] { return HardLink(s.save, s.roots / "second.html"); },
                       [&] { return Link(s.swapped[1], s.roots / "authorized_keys", kOther, kOtherGroup); }});
     }},
    // Only the folder's owner may swap its file with another's there; the look is
    // checked again on what was opened all the same.
    {"AnotherUsersFileSwappedWithTheFileIsNeverWritten", Saver::Root, "another user's file", "saved", kFileOfAnother,
     [](Scene& s) {
         s.save = s.shared / "page.html";
         s.swapped[0] = s.save;
         s.swapped[1] = s.shared / "spare";
         s.written = {s.save, s.swapped[1], s.roots / "second.html"};
         return Steps({[&] { return File(s.save, 0, 0, 0644); },
                       [&] { return HardLink(s.save, s.roots / "second.html"); },
                       [&] { return File(s.swapped[1], kOther, kOtherGroup, 0644); },
                       [&] { return HardLink(s.swapped[1], s.roots / "theirs.html"); }});
     }},
};

class SaveRules : public TempDirTest, public ::testing::WithParamInterface<RuleCase> {};

// Saves over and over while another thread exchanges the two names, until every
// expected end has been met, and often enough that a swap lands between a save's look
// at the name and its open many times; the first unexpected end stops it. A save that
// blocked would end the child at the alarm.
constexpr int kSavesWhileSwapping = 2000;

std::string SaveWhileSwapping(Saver saver, const fs::path& file, const std::set<std::string>& expected)
{
    return RunInChild([&] {
        if (std::string why = BecomeSaver(saver); !why.empty()) return why;
        ::alarm(120);
        std::set<std::string> met;
        for (int i = 0; i < 10 * kSavesWhileSwapping && (i < kSavesWhileSwapping || met != expected); ++i) {
            std::string outcome = SaveHere(file);
            const std::string prefix = "Cannot create file \"" + file.string() + "\". ";
            if (outcome.rfind(prefix, 0) == 0) outcome.erase(0, prefix.size());
            // A save that lost every race of its looks at the name gives up, touching nothing.
            if (outcome.rfind("Resource temporarily unavailable: the name kept changing", 0) == 0) continue;
            if (!expected.contains(outcome)) return "unexpected after " + std::to_string(i) + " saves: " + outcome;
            met.insert(outcome);
        }
        std::string out;
        for (const std::string& m : met) out += m + "\n";
        return out;
    });
}

TEST_P(SaveRules, WritesOrRefusesAndTouchesNothingElse)
{
    const RuleCase& c = GetParam();
    if (c.needsRoot && !Root()) GTEST_SKIP() << "making " << c.needsRoot << " needs root";
    Scene s{Dir() / "home", Dir() / "shared", Dir() / "roots", {}, {}, {}};
    if (const std::string why = Steps({[&] { return MakeFolder(s.home, SaverUid(), SaverGid(), 0755); },
                                       [&] { return MakeFolder(s.shared, 0, 0, 01777); },
                                       [&] { return MakeFolder(s.roots, 0, 0, 0755); }, [&] { return c.make(s); }});
        !why.empty()) {
        GTEST_SKIP() << "cannot make the case here: " << why;
    }
    const std::string before = Snapshot(Dir(), s.written);
    const std::string swappedBefore = s.swapped[0].empty() ? "" : Kind(s.swapped[0]) + ", " + Kind(s.swapped[1]);

    if (s.swapped[0].empty()) {
        const std::string expected = std::string(c.outcome) == "saved"
                                         ? c.outcome
                                         : "Cannot create file \"" + s.save.string() + "\". " + c.outcome;
        EXPECT_EQ(SaveAs(c.saver, s.save), expected);
        for (const fs::path& file : s.written) {
            EXPECT_TRUE(ReadAll(file) == kNewBytes) << file << " holds " << ReadAll(file).substr(0, 40);
        }
    } else {
        ASSERT_NE(c.otherOutcome, nullptr);
        if (::renameat2(AT_FDCWD, s.swapped[0].c_str(), AT_FDCWD, s.swapped[1].c_str(), RENAME_EXCHANGE) != 0) {
            GTEST_SKIP() << "no exchange of names on this file system: " << std::strerror(errno);
        }
        std::atomic<bool> stop{false};
        std::atomic<int> failures{0};
        std::thread swapper([&] {
            while (!stop) {
                if (::renameat2(AT_FDCWD, s.swapped[0].c_str(), AT_FDCWD, s.swapped[1].c_str(), RENAME_EXCHANGE) != 0) {
                    ++failures;
                }
            }
        });
        const std::set<std::string> expected{c.outcome, c.otherOutcome};
        std::string all;
        for (const std::string& o : expected) all += o + "\n";
        const std::string met = SaveWhileSwapping(c.saver, s.save, expected);
        stop = true;
        swapper.join();
        EXPECT_EQ(met, all);
        EXPECT_EQ(failures, 0);
        const std::string swappedAfter = Kind(s.swapped[0]) + ", " + Kind(s.swapped[1]);
        const std::string exchanged = Kind(s.swapped[1]) + ", " + Kind(s.swapped[0]);
        EXPECT_TRUE(swappedAfter == swappedBefore || exchanged == swappedBefore) << swappedAfter;
        const std::string bytes = ReadAll(s.written.back());
        EXPECT_TRUE(bytes == kNewBytes || bytes == kOldBytes) << bytes.substr(0, 40);
    }
    EXPECT_EQ(Snapshot(Dir(), s.written), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FileReplacementTest, NewNameTakenBeforeTheCommitIsLeftAlone)
{
    const fs::path victim = Dir() / "victim.html";
    WriteAll(victim, "victim's");
    for (const bool link : {true, false}) {
        const fs::path file = Dir() / (link ? "by-link.html" : "by-file.html");
        classlib::TFileReplacement replacement(FromSystemCodePage(file.string()));
        if (link) {
            fs::create_symlink(victim, file);
        } else {
            WriteAll(file, "theirs");
        }
        try {
            replacement.Commit(kNewBytes.data(), kNewBytes.size());
            ADD_FAILURE() << file << " was saved over";
        } catch (const classlib::EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + file.string() + "\". File exists");
        }
        EXPECT_EQ(fs::is_symlink(file), link);
        EXPECT_EQ(ReadAll(file), link ? "victim's" : "theirs");
    }
    EXPECT_EQ(ReadAll(victim), "victim's");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), {}), 3) << "no temporary file is left";
}

}  // namespace
}  // namespace navorin::test
