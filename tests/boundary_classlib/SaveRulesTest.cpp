// Where a save writes and where it refuses: links, another user's file or link in
// a shared folder, and names exchanged while saves run. A refusal touches nothing.
#include "Saver.h"
#include "TempDir.h"

#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace navorin::test {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace navorin::test
