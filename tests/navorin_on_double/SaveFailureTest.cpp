// WebSaveAsHTML leaves either the whole new content or the old file, never anything
// in between, and says why it failed.
#include "Fixture.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace navorin::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// so an empty result does not prove that the file exists.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line runs. Existing content is truncated first.
void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

UnicodeString Name(const fs::path& p) { return classlib::FromSystemCodePage(p.string()); }

// Every entry under dir with its kind, mode and, for a file, its bytes: two equal
// snapshots mean nothing was changed and nothing was left behind.
std::string Snapshot(const fs::path& dir)
{
    std::string s;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // lstat and not stat, so that a link is recorded as a link and not as the file it names.
        struct stat st = {};
        ::lstat(e.path().c_str(), &st);
        s += e.path().lexically_relative(dir).string() + " mode " + std::to_string(st.st_mode) + ": ";
        // Only regular files are opened: reading a fifo would block until a writer came.
        if (S_ISREG(st.st_mode)) s += Read(e.path());
        s += "\n";
    }
    return s;
}

// How a save ended, with the kind of error: the messages are the contract.
std::string Outcome(const std::function<void()>& save)
{
    // The first matching handler wins, so the two specific kinds stand before the general one,
    // which would otherwise hide which error it was. An exception from outside classlib passes
    // through to the test.
    try {
        save();
        return "saved";
    } catch (const classlib::EFWriteError& e) {
        return std::string("EFWriteError: ") + e.what();
    } catch (const classlib::EFCreateError& e) {
        return std::string("EFCreateError: ") + e.what();
    } catch (const classlib::Exception& e) {
        return std::string("Exception: ") + e.what();
    }
}

// Builds the text Outcome gives for a refused creation, prefix included, so the two can be
// compared as whole strings.
std::string CreateError(const fs::path& file, const std::string& reason)
{
    return "EFCreateError: Cannot create file \"" + file.string() + "\". " + reason;
}

// The old page is longer than the new one, 42 bytes against 34, so overwriting without truncating
// would leave a visible tail.
const std::string kOld = "<html><body>old page, kept</body></html>\r\n";
const std::string kNew = "<html><body>new page</body></html>";

class SaveFailures : public NavorinTest {
protected:
    SaveFailures()
    {
        // A parameterised case's name holds a slash, which would leave its first part behind.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id keeps runs at the same time apart, and the test's name does the same
        // within a run.
        dir = fs::temp_directory_path() / ("navorin-savefail-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The error texts hold the full path, so links in the temporary folder's path are resolved
        // once here. canonical needs an existing path and so comes after the creation.
        dir = fs::canonical(dir);
        target = dir / "page.html";
        doc->saveBytes = kNew;
    }
    ~SaveFailures() override
    {
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string Save(const fs::path& file)
    {
        return Outcome([&] { nav.WebSaveAsHTML(Name(file)); });
    }

    fs::path dir;
    fs::path target;
};

// A lock that another process holds on the file.
std::string HoldIn(const fs::path& file, const std::function<int(int fd)>& lock)
{
    // The descriptor stays open on return, because the lock ends when it is closed; the holding
    // process therefore keeps the lock until it ends. Read and write access are both asked for, as
    // a shared record lock needs the first and an exclusive one the second.
    const int fd = ::open(file.c_str(), O_RDWR);
    if (fd < 0 || lock(fd) != 0) return std::string("cannot lock: ") + std::strerror(errno);
    return "held";
}

struct LockCase {
    const char* name;
    // Returns 0 on success and, like the system calls it wraps, sets errno otherwise; HoldIn
    // reports that text.
    std::function<int(int fd)> lock;
};

class SaveOverHeldFile : public SaveFailures, public ::testing::WithParamInterface<LockCase> {};

TEST_P(SaveOverHeldFile, RaisesTheCreationErrorAndKeepsTheOldBytes)
{
    Write(target, kOld);
    const std::string before = Snapshot(dir);
    // Another process has to hold the lock, since record locks never conflict within one process.
    HeldByChild holder([&] { return HoldIn(target, GetParam().lock); });
    // The save may start only once the lock is in place. Going on without it would test an
    // ordinary save.
    ASSERT_EQ(holder.Ready(), "held");
    EXPECT_EQ(Save(target), CreateError(target, "Device or resource busy"));
    EXPECT_EQ(Snapshot(dir), before);
    // The list gets an entry when the document is asked to save, so an empty one shows that the
    // lock was noticed before that.
    EXPECT_TRUE(doc->saveClearDirty.empty()) << "the document keeps its dirty flag";
}

int RecordLock(int fd, short type)
{
    // Zeroed start and length with SEEK_SET cover the whole file, since a length of 0 means up to
    // the end, however far it grows.
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    // F_SETLK fails at once where F_SETLKW would wait, so a conflict is reported and does not hang
    // the child.
    return ::fcntl(fd, F_SETLK, &l);
}

// Record locks and flock are separate mechanisms on Linux, and a check for one does not see the
// other, so both have rows. Shared locks must refuse the save too, and so must a lock on the first
// 4 bytes alone.
INSTANTIATE_TEST_SUITE_P(Locks, SaveOverHeldFile,
                         ::testing::Values(LockCase{"FcntlWriteLock", [](int fd) { return RecordLock(fd, F_WRLCK); }},
                                           LockCase{"FcntlReadLock", [](int fd) { return RecordLock(fd, F_RDLCK); }},
                                           LockCase{"LockfOnPart", [](int fd) { return ::lockf(fd, F_TLOCK, 4); }},
                                           LockCase{"FlockExclusive", [](int fd) { return ::flock(fd, LOCK_EX); }},
                                           LockCase{"FlockShared", [](int fd) { return ::flock(fd, LOCK_SH); }}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SaveFailures, DocumentThatCannotSaveLeavesTheFileUntouched)
{
    doc->FailOn("Save", Fault{com::STG_E_MEDIUMFULL, u"disk full"});
    // A page cut off in the middle: if any of it reached the disk, the snapshot would differ.
    doc->saveBytes = "<html><bo";
    Write(target, kOld);
    const std::string before = Snapshot(dir);
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebSaveAsHTML(Name(target)); }), u"SaveAs HTML fail!");
    EXPECT_EQ(Snapshot(dir), before);

    // The same failure with a name that does not exist yet. The snapshot from before still
    // applies, so an empty or temporary file left in the folder would show.
    const fs::path fresh = dir / "fresh.html";
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebSaveAsHTML(Name(fresh)); }), u"SaveAs HTML fail!");
    EXPECT_EQ(Snapshot(dir), before) << "no file is created either";
}

TEST_F(SaveFailures, ThingsThatAreNotARegularFileAreRefusedUntouched)
{
    const fs::path folder = dir / "folder.html";
    fs::create_directory(folder);
    // Serves twice: it shows that the folder's content survives, and it is the regular file that
    // stands where a folder is needed in the last refusal.
    Write(folder / "inside", "keep");
    const fs::path fifo = dir / "fifo.html";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A device of our own where we may make one: should the refusal fail, the real
    // /dev/null must not be what gets replaced.
    fs::path device = dir / "null.html";
    // Making a device needs privileges. The fallback lies outside dir, where the snapshot cannot
    // see it, so its kind is checked separately after the save.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
    const std::string before = Snapshot(dir);

    EXPECT_EQ(Save(folder), CreateError(folder, "Is a directory"));
    // Joining an empty name adds a trailing slash, which must come back unchanged in the message.
    EXPECT_EQ(Save(dir / "folder.html" / ""), CreateError(folder / "", "Is a directory"));
    EXPECT_EQ(Save(fifo), CreateError(fifo, "Not a regular file")) << "and it did not wait for a writer";
    EXPECT_EQ(Save(device), CreateError(device, "Not a regular file"));
    EXPECT_TRUE(fs::is_character_file(device));
    // Two different failures of the path: here a folder on the way is missing, below a component
    // exists but is a regular file.
    EXPECT_EQ(Save(dir / "missing" / "page.html"),
              CreateError(dir / "missing" / "page.html", "No such file or directory"));
    EXPECT_EQ(Save(dir / "folder.html" / "inside" / "page.html"),
              CreateError(dir / "folder.html" / "inside" / "page.html", "Not a directory"));
    EXPECT_EQ(Snapshot(dir), before);
    EXPECT_TRUE(doc->saveClearDirty.empty());
}

TEST_F(SaveFailures, FileSizeLimitGivesTheWriteErrorInsteadOfTheSignal)
{
    Write(target, kOld);
    const std::string before = Snapshot(dir);
    doc->saveBytes = std::string(64 * 1024, 'n');
    // The child keeps SIGXFSZ's default action, as an ordinary program does: a write
    // past the limit would end it.
    const std::string outcome = RunInChild([&] {
        // The limit is set in the child because a lowered hard limit cannot be raised again
        // without privileges and would hamper the tests that follow. 64 KiB of content against 16
        // KiB must fail partway.
        const struct rlimit limit = {16 * 1024, 16 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        return Save(target);
    });
    EXPECT_EQ(outcome, "EFWriteError: Cannot write file \"" + target.string() + "\". File too large");
    EXPECT_EQ(Snapshot(dir), before);

    // A new child, since the first one's limit ended with it. The limit is the largest size
    // allowed, so 65536 bytes under a limit of 65536 still fit.
    const std::string within = RunInChild([&] {
        const struct rlimit limit = {64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        return Save(target);
    });
    EXPECT_EQ(within, "saved") << "a content of exactly the limit fits";
    // The child wrote to the real folder, so the parent can read the result.
    EXPECT_EQ(Read(target), std::string(64 * 1024, 'n'));
}

TEST_F(SaveFailures, FullDiskGivesTheWriteErrorAndKeepsTheOldBytes)
{
    const fs::path small = dir / "small";
    fs::create_directory(small);
    const fs::path file = small / "page.html";
    // A small file system of its own, in a mount namespace that ends with the child.
    // A second link makes the save write into the file itself, after reserving the
    // space: a content that needs more fails before any old byte is overwritten, and
    // one that fits the file's own space and the rest, not twice over, is saved.
    const std::string outcome = RunInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("SKIP unshare: ") + std::strerror(errno);
        // The mounts are made private first; otherwise the tmpfs could spread to the namespace the
        // tests run in.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return std::string("SKIP mount: ") + std::strerror(errno);
        }
        std::string out;
        // The first round saves over a file with one name, the second over one with two. 1 MiB
        // cannot fit into 64 KiB either way, so each round adds the error and "unchanged".
        for (const bool linked : {false, true}) {
            Write(file, kOld);
            if (linked && ::link(file.c_str(), (small / "other.html").c_str()) != 0) return "link failed";
            const std::string before = Snapshot(small);
            doc->saveBytes = std::string(1024 * 1024, 'n');
            out += Save(file) + "\n";
            out += (Snapshot(small) == before ? "unchanged" : "changed:\n" + Snapshot(small)) + "\n";
        }
        // The old 40 KiB and a second copy would need 80 of the 64 KiB, so this works only by
        // reusing the file's own space. The bytes are read through the other name, which shows
        // that the link was not broken.
        Write(file, std::string(40 * 1024, 'o'));
        doc->saveBytes = std::string(40 * 1024, 'n');
        out += Save(file);
        out += Read(small / "other.html") == doc->saveBytes ? ", both names" : ", other bytes";
        return out;
    });
    // "SKIP " is five characters long, so substr(5) leaves the reason alone.
    if (outcome.rfind("SKIP", 0) == 0) GTEST_SKIP() << "no tmpfs of our own here (" << outcome.substr(5) << ")";
    const std::string full =
        "EFWriteError: Cannot write file \"" + file.string() + "\". No space left on device\nunchanged\n";
    EXPECT_EQ(outcome, full + full + "saved, both names");
}

TEST_F(SaveFailures, ReplacesTheWholeContentAndKeepsThePermissionBits)
{
    // None of these equals 0644, what a new file gets under the common umask 022, so a replacement
    // made with default bits would fail there.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0604), fs::perms(0755)}) {
        Write(target, std::string(10000, 'x'));
        fs::permissions(target, mode);
        EXPECT_EQ(Save(target), "saved");
        EXPECT_EQ(Read(target), kNew);
        EXPECT_EQ(fs::status(target).permissions(), mode);
        // The whole snapshot is spelled out, so one more entry of any kind fails. The mode is in
        // decimal with the file type included: 0600 gives 32768 + 384 = 33152.
        EXPECT_EQ(Snapshot(dir),
                  "page.html mode " + std::to_string(S_IFREG | static_cast<unsigned>(mode)) + ": " + kNew + "\n")
            << "nothing else is left in the folder";
    }
}

TEST_F(SaveFailures, NewFileGetsTheCreationModeUnderTheUmask)
{
    // The expected modes are 0644, 0600 and 0664. The mask, in decimal, is part of the file's
    // name, so each round creates a new file and none inherits the bits of the one before.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        // The umask belongs to the whole process, so it is put back right after the save, before
        // the checks.
        const mode_t previous = ::umask(mask);
        const fs::path file = dir / ("new-" + std::to_string(mask) + ".html");
        EXPECT_EQ(Save(file), "saved");
        ::umask(previous);
        EXPECT_EQ(Read(file), kNew);
        EXPECT_EQ(static_cast<mode_t>(fs::status(file).permissions()), 0666 & ~mask);
    }
}

TEST_F(SaveFailures, ALinkStaysAndTheFileItNamesIsReplaced)
{
    const fs::path real = dir / "real.html";
    Write(real, kOld);
    // The target is relative and resolves from the link's own folder, not from the working
    // directory.
    fs::create_symlink("real.html", target);
    EXPECT_EQ(Save(target), "saved");
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(Read(real), kNew);
}

}  // namespace
}  // namespace navorin::test
