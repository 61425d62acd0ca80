// A page's storage stays out of the program's memory and goes with its control,
// and the folders of ended programs go with the next.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/browser_on_engine/ProbeRun.h"
#include "tests/support/EngineTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstring>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace navorin::test {
namespace {

qint64 StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool IsPrivateFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// What a folder holds, for a failure's message.
std::string Listing(const QString& folder)
{
    std::string text;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) text += it.next().toStdString() + "\n";
    return QFileInfo::exists(folder) ? folder.toStdString() + ":\n" + text : std::string();
}

// Writes count values of mb MB each into IndexedDB, one transaction each, and
// tells how many were taken; the bytes are random, so that nothing along the way
// can share or squeeze them.
std::string IndexedDbFiller(int count, int mb)
{
    return R"(<html><body><script>
window.filled = {done: false, ok: 0, refused: 0, error: ''};
const open = indexedDB.open('fill', 1);
open.onupgradeneeded = () => open.result.createObjectStore('v');
open.onerror = () => { filled.error = String(open.error); filled.done = true; };
open.onsuccess = async () => {
  const db = open.result;
  for (let i = 0; i < )" +
           std::to_string(count) + R"(; ++i) {
    const bytes = new Uint8Array()" +
           std::to_string(mb) + R"( * 1024 * 1024);
    for (let k = 0; k < bytes.length; k += 65536) crypto.getRandomValues(bytes.subarray(k, k + 65536));
    try {
      await new Promise((resolve, reject) => {
        const tx = db.transaction('v', 'readwrite');
        tx.objectStore('v').put(bytes, i);
        tx.oncomplete = resolve;
        tx.onabort = () => reject(tx.error);
        tx.onerror = () => reject(tx.error);
      });
      ++filled.ok;
    } catch (e) {
      ++filled.refused;
      filled.error = String(e);
    }
  }
  const estimate = await navigator.storage.estimate();
  filled.quotaMb = Math.round(estimate.quota / 1048576);
  filled.usageMb = Math.round(estimate.usage / 1048576);
  filled.done = true;
};
</script></body></html>)";
}

class PageStorage : public EngineTest {
protected:
    QString folder() { return PageOf(backend())->profile()->persistentStoragePath(); }
    QVariantMap filled()
    {
        return EvaluateInPage(*PageOf(backend()), QStringLiteral("window.filled || {}"), 5s)
            .value_or(QVariant())
            .toMap();
    }
};

TEST_F(PageStorage, LivesInAFolderOfTheControlsOwnThatGoesWithIt)
{
    ASSERT_FALSE(PageOf(backend())->profile()->isOffTheRecord());
    const QString mine = folder();
    EXPECT_TRUE(IsPrivateFolder(mine)) << mine.toStdString();
    ASSERT_TRUE(loadPage("/fill.html", IndexedDbFiller(2, 1)));
    ASSERT_TRUE(PumpUntil([&] { return filled().value(QStringLiteral("done")).toBool(); }, 20s));
    EXPECT_EQ(filled().value(QStringLiteral("ok")).toInt(), 2)
        << filled().value(QStringLiteral("error")).toString().toStdString();

    QString theirs;
    {
        browser::WebEngineBackend other(nullptr);
        theirs = PageOf(other)->profile()->persistentStoragePath();
        EXPECT_NE(theirs, mine);
        EXPECT_TRUE(IsPrivateFolder(theirs)) << theirs.toStdString();
    }
    destroyControl();
    EXPECT_TRUE(PumpUntil([&] { return !QFileInfo::exists(mine) && !QFileInfo::exists(theirs); }, 10s))
        << "still there: " << Listing(mine) << Listing(theirs);
}

// Off the record, every value stayed in the program's own memory: 200 values of
// 50 MB grew it to 2 GB. On disk, what a page stores passes through and is gone.
TEST_F(PageStorage, AFullIndexedDbDoesNotGrowTheProgram)
{
    constexpr int kCount = 24;
    constexpr int kMb = 25;
    constexpr qint64 kGrowthBoundKb = 256 * 1024;
    ASSERT_TRUE(loadPage("/warm.html", IndexedDbFiller(1, 1)));
    ASSERT_TRUE(PumpUntil([&] { return filled().value(QStringLiteral("done")).toBool(); }, 20s));
    const qint64 before = StatusKb("VmRSS:");
    ASSERT_GT(before, 0);

    ASSERT_TRUE(loadPage("/fill.html", IndexedDbFiller(kCount, kMb)));
    ASSERT_TRUE(PumpUntil([&] { return filled().value(QStringLiteral("done")).toBool(); }, 120s, 100ms));
    const QVariantMap result = filled();
    const qint64 after = StatusKb("VmRSS:");
    std::cout << "[ figures  ] " << kCount << " x " << kMb
              << " MB into IndexedDB: " << result.value(QStringLiteral("ok")).toInt() << " taken, "
              << result.value(QStringLiteral("refused")).toInt() << " refused (quota "
              << result.value(QStringLiteral("quotaMb")).toInt() << " MB, usage "
              << result.value(QStringLiteral("usageMb")).toInt() << " MB); program RSS " << before / 1024
              << " MB before, " << after / 1024 << " MB after, peak " << StatusKb("VmHWM:") / 1024 << " MB"
              << std::endl;
    // What was written must be far more than the bound, or the case shows nothing.
    ASSERT_GE(static_cast<qint64>(result.value(QStringLiteral("ok")).toInt()) * kMb * 1024, 2 * kGrowthBoundKb)
        << result.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_LT(after - before, kGrowthBoundKb);
}

// Folders left by programs that ended without removing them go when the next
// program makes one; a live program's folder, one being made and anything that
// is not a private folder stay.
TEST(ProfileFolders, ThoseOfEndedProgramsGoWhenTheNextIsMade)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    const QString base = cache.path() + QStringLiteral("/navorin-profiles");
    ASSERT_EQ(::mkdir(QFile::encodeName(base).constData(), 0700), 0);
    auto makeFolder = [&](const char* name, bool withLock) {
        const QString path = base + QLatin1Char('/') + QLatin1String(name);
        EXPECT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
        QFile(path + QStringLiteral("/IndexedDB")).open(QIODevice::WriteOnly);
        if (withLock) QFile(path + QStringLiteral("/held")).open(QIODevice::WriteOnly);
        return path;
    };
    const QString ended = makeFolder("ended1", true);
    const QString alive = makeFolder("alive1", true);
    const QString making = makeFolder("making", false);
    const QString stale = makeFolder("stale1", false);
    const struct timeval hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(stale).constData(), hourAgo), 0);
    // A link to a folder elsewhere, which looks like an ended program's.
    QTemporaryDir elsewhere;
    QFile(elsewhere.path() + QStringLiteral("/held")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(elsewhere.path(), base + QStringLiteral("/linked")));

    const int held = ::open(QFile::encodeName(alive + QStringLiteral("/held")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    TestServer server;
    server.addPage("/probe.html", "<html><body><p>probe</p></body></html>");
    const ProbeRun run = RunProbe(server.url("/probe.html"), {{QStringLiteral("XDG_CACHE_HOME"), cache.path()}}, {},
                                  /*asNormalUser=*/false);
    ::close(held);
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    QStringList left = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    left.sort();
    // The probe's own folder went with its control.
    EXPECT_EQ(left, (QStringList{QStringLiteral("alive1"), QStringLiteral("linked"), QStringLiteral("making")}));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/held")));
    EXPECT_TRUE(QFileInfo::exists(alive + QStringLiteral("/IndexedDB")));
    (void)ended;
}

}  // namespace
}  // namespace navorin::test
