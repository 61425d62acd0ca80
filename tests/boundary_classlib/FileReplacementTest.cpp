#include <navorin/classlib/Classes.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/FileReplacement.h>

#include "TempDir.h"
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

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

}  // namespace
}  // namespace navorin::test
