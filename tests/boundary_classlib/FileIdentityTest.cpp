// A save keeps what a file is beyond its bytes: its owner, group, mode, other
// names and extended attributes, ACLs included, for each saver and each folder.
#include "Saver.h"
#include "TempDir.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace navorin::test {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace navorin::test
