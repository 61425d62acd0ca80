// The replacement's own course: it holds the file's locks from the start to its
// end, changes nothing unless committed, and leaves alone a name another took
// before the commit.
#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>

#include "Saver.h"
#include "TempDir.h"
#include "classlib/FileReplacement.h"
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>

namespace navorin::test {
namespace {

using classlib::FromSystemCodePage;
namespace fs = std::filesystem;

// What another process gets when it tries to take the file now, by each kind of lock.
std::string TryLocks(const std::filesystem::path& file)
{
    // The attempt comes from a child because record locks taken with F_SETLK do not conflict
    // between holders in one process.
    return RunInChild([&] {
        const int fd = ::open(file.c_str(), O_RDWR);
        if (fd < 0) return std::string("open: ") + std::strerror(errno);
        struct flock l = {};
        l.l_type = F_WRLCK;
        // Start and length stay zero, so the lock asked for covers the whole file, however far it
        // grows.
        l.l_whence = SEEK_SET;
        const bool record = ::fcntl(fd, F_SETLK, &l) == 0;
        // Neither call waits: a lock held elsewhere makes it fail at once, and any failure is
        // reported as held.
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
        // Read after the refused fmCreate, so this also shows that the attempt did not empty the
        // file.
        EXPECT_EQ(ReadAll(file), "old");
        replacement.Commit("new", 3);
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(TryLocks(file), "fcntl held, flock held") << "the new file, once it has the name";
    }
    // The inner scope has ended, and the replacement's destructor with it, so both kinds of lock
    // must be free again.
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
        // The same for a name that does not exist yet: without a commit it must not appear.
        classlib::TFileReplacement fresh(FromSystemCodePage((Dir() / "fresh.html").string()));
    }
    EXPECT_EQ(ReadAll(file), "old");
    // Only page.html may remain. The iterator lists hidden names too, so a leftover temporary file
    // would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), {}), 1);
}

TEST_F(FileReplacementTest, NewNameTakenBeforeTheCommitIsLeftAlone)
{
    const fs::path victim = Dir() / "victim.html";
    WriteAll(victim, "victim's");
    for (const bool link : {true, false}) {
        const fs::path file = Dir() / (link ? "by-link.html" : "by-file.html");
        // Constructed while the name is still free and taken just below, so only Commit can find
        // the name in use.
        classlib::TFileReplacement replacement(FromSystemCodePage(file.string()));
        if (link) {
            // The link leads to an existing file, so a commit that wrote through it would change
            // victim.html.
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
        // ReadAll follows the link, so by-link.html gives the victim's text and by-file.html its
        // own.
        EXPECT_EQ(ReadAll(file), link ? "victim's" : "theirs");
    }
    EXPECT_EQ(ReadAll(victim), "victim's");
    // The three are victim.html, by-link.html and by-file.html. Each replacement was destroyed at
    // the end of its pass.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), {}), 3) << "no temporary file is left";
}

}  // namespace
}  // namespace navorin::test
