// What a page cannot lift: Chromium's sandbox is said to be off whenever it is,
// a page's storage stays out of the program's memory and goes with its control,
// and a page opens no window.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineTest.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace navorin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// --- the sandbox line ----------------------------------------------------------

struct ProbeRun {
    int exitCode = -1;
    std::string stderrText;
    // The lines of ours about the sandbox.
    std::vector<std::string> sandboxLines;
    // The program could not be run at all: as a normal user, say, where the build
    // lies in a folder only root may enter (a checkout in /root).
    bool unreachable = false;
};

// Runs the probe program on url, as nobody when this process is root (as the
// user it is otherwise), in the environment the engine tests run in, changed as
// given (an empty value unsets). Nothing of this process's own set-up is passed
// on: as root it turned the sandbox off for itself.
ProbeRun RunProbe(const std::string& url, const std::map<QString, QString>& env, const QStringList& args,
                  bool asNormalUser)
{
    const bool becomeNobody = asNormalUser && ::geteuid() == 0;
    QTemporaryDir home;
    if (!home.isValid() ||
        (becomeNobody && ::chown(QFile::encodeName(home.path()).constData(), kNobody, kNoGroup) != 0)) {
        return ProbeRun{-1, "cannot make a home folder for the probe", {}};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.remove(QStringLiteral("NAVORIN_ENGINE_DIAGNOSTICS"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const auto& [name, value] : env) {
        if (value.isEmpty()) {
            environment.remove(name);
        } else {
            environment.insert(name, value);
        }
    }
    QProcess probe;
    probe.setProgram(QStringLiteral(NAVORIN_SANDBOX_PROBE));
    probe.setArguments(QStringList{QString::fromStdString(url)} + args);
    probe.setProcessEnvironment(environment);
    if (becomeNobody) {
        probe.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0) {
                ::_exit(97);
            }
        });
    }
    probe.start();
    ProbeRun run;
    if (!probe.waitForStarted(10000)) {
        run.stderrText = "could not start it: " + probe.errorString().toStdString();
        run.unreachable = true;
        return run;
    }
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished(5000);
        run.stderrText = "did not end within 60 s";
        return run;
    }
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.stderrText = probe.readAllStandardError().toStdString();
    run.unreachable =
        run.exitCode == 127 && run.stderrText.find("error while loading shared libraries") != std::string::npos;
    for (const QByteArray& line : QByteArray::fromStdString(run.stderrText).split('\n')) {
        if (line.startsWith("navorin:") && line.contains("sandbox")) run.sandboxLines.push_back(line.toStdString());
    }
    return run;
}

struct SandboxCase {
    const char* name;
    bool asNormalUser;
    std::map<QString, QString> env;
    QStringList args;
    const char* line;  // nullptr: none
};

void PrintTo(const SandboxCase& c, std::ostream* os) { *os << c.name; }

constexpr char kFilterOnlyLine[] =
    "navorin: the page's renderer runs without the namespaces of Chromium's sandbox, under its seccomp filter alone";

// Whether the probe, as a normal user, may make the namespaces of the sandbox's
// first layer: not in a chroot, for one, where the engine runs the renderer under
// its seccomp filter alone.
bool NormalUserMakesNamespaces()
{
    static const bool makes =
        RunInChild([] {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
                                     ::setresuid(kNobody, kNobody, kNobody) != 0)) {
                return std::string("no");
            }
            return std::string(::unshare(CLONE_NEWUSER) == 0 ? "yes" : "no");
        }) == "yes";
    return makes;
}

class SandboxLine : public ::testing::TestWithParam<SandboxCase> {};

TEST_P(SandboxLine, SaysSoExactlyWhenTheRendererRunsWithoutIt)
{
    const SandboxCase& c = GetParam();
    if (!c.asNormalUser && ::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as root";
    TestServer server;
    server.addPage("/probe.html", "<html><body><p>probe</p></body></html>");
    const ProbeRun run = RunProbe(server.url("/probe.html"), c.env, c.args, c.asNormalUser);
    if (run.unreachable)
        GTEST_SKIP() << "the probe cannot be run as that user from where it was built: " << run.stderrText;
    if (run.exitCode != 0 && run.stderrText.find("No usable sandbox") != std::string::npos) {
        GTEST_SKIP() << "this kernel gives a normal user no namespaces for the sandbox";
    }
    ASSERT_EQ(run.exitCode, 0) << "the probe did not load its page:\n" << run.stderrText;
    const char* line = c.line;
    if (!line && !NormalUserMakesNamespaces()) line = kFilterOnlyLine;
    if (line) {
        EXPECT_THAT(run.sandboxLines, ElementsAre(line)) << run.stderrText;
    } else {
        EXPECT_THAT(run.sandboxLines, IsEmpty()) << run.stderrText;
    }
}

const QString kFlags = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS");

INSTANTIATE_TEST_SUITE_P(
    Inputs, SandboxLine,
    ::testing::Values(
        SandboxCase{"NothingTurnsItOff", true, {}, {}, nullptr},
        SandboxCase{"DisableSandboxVariable",
                    true,
                    {{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")}},
                    {},
                    "navorin: QTWEBENGINE_DISABLE_SANDBOX is set, so Chromium's sandbox is off"},
        SandboxCase{"NoSandboxInTheFlagsVariable",
                    true,
                    {{kFlags, QStringLiteral("--disable-gpu --no-sandbox")}},
                    {},
                    "navorin: --no-sandbox was given, so Chromium's sandbox is off"},
        // The engine takes the program's arguments after --webEngineArgs only
        // when the flags variable is not set, and the quiet filter sets it.
        SandboxCase{
            "NoSandboxAmongTheEnginesArguments",
            true,
            {{kFlags, QString()}, {QStringLiteral("NAVORIN_ENGINE_DIAGNOSTICS"), QStringLiteral("1")}},
            {QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu")},
            "navorin: --no-sandbox was given, so Chromium's sandbox is off"},
        // Arguments the engine does not take leave the sandbox on: the renderer
        // says so, whatever the command line looks like.
        SandboxCase{"NoSandboxTheEngineDoesNotTake",
                    true,
                    {},
                    {QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox")},
                    nullptr},
        SandboxCase{"RunningAsRoot", false, {}, {}, "navorin: running as root, so Chromium's sandbox is off"},
        SandboxCase{"RunningAsRootWithTheVariableToo",
                    false,
                    {{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")}},
                    {},
                    "navorin: running as root, so Chromium's sandbox is off"}),
    [](const auto& param) { return std::string(param.param.name); });

// --- the page's storage ----------------------------------------------------------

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

// --- windows a page asks for -----------------------------------------------------

class PageWindows : public EngineTest {
protected:
    void SetUp() override
    {
        QObject::connect(PageOf(backend()), &QWebEnginePage::newWindowRequested, context(),
                         [this](QWebEngineNewWindowRequest&) { ++windowRequests_; });
        widgetsBefore_ = QApplication::topLevelWidgets().size();
    }
    QVariant inPage(const char* script)
    {
        return EvaluateInPage(*PageOf(backend()), QString::fromUtf8(script), 5s).value_or(QVariant());
    }
    int windowRequests_ = 0;
    qsizetype widgetsBefore_ = 0;
};

TEST_F(PageWindows, ScriptOpensNoneAndTheNextReadAnswers)
{
    server().addPage("/popup.html", "<html><body>popup</body></html>");
    ASSERT_TRUE(loadPage("/opener.html", R"(<html><body><p id="out">waiting</p><script>
let opened = 0;
for (let i = 0; i < 300; ++i) if (window.open('/popup.html?' + i, '_blank')) ++opened;
document.getElementById('out').textContent = 'opened ' + opened;
</script></body></html>)"));
    // Each window the engine made slowed the next call past 20 s.
    control().setCallTimeout(10s);
    com::ComPtr<com::IHTMLElement> b = body();
    ASSERT_TRUE(b) << lastError();
    com::BSTR text;
    ASSERT_TRUE(com::Succeeded(b->get_innerText(&text))) << lastError();
    EXPECT_EQ(Utf8(text), "opened 0");
    Pump(200ms);
    EXPECT_EQ(windowRequests_, 0);
    EXPECT_THAT(server().requestsFor("/popup.html"), IsEmpty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), widgetsBefore_);
}

struct ClickCase {
    const char* name;
    const char* element;  // what covers the page, id "hit"
    bool followed;        // whether /target.html is loaded in the control
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class PageWindowsOnClick : public PageWindows, public ::testing::WithParamInterface<ClickCase> {};

// A person's click is a real gesture: a plain link is followed. A window it asks
// for, by target=_blank or by window.open in its handler, is not opened, and the
// page stays as it was.
TEST_P(PageWindowsOnClick, ATargetBlankLinkIsRefusedAndThePageStays)
{
    const ClickCase& c = GetParam();
    server().addPage("/target.html", "<html><body>target</body></html>");
    const std::string page = std::string(R"(<html><head><style>
#hit { position: fixed; left: 0; top: 0; width: 100%; height: 100%; display: block; }
</style></head><body>)") + c.element +
                             R"(<script>window.clicks = 0;
document.getElementById('hit').addEventListener('click', () => ++window.clicks);
</script></body></html>)";
    ASSERT_TRUE(loadPage("/links.html", page));
    const std::string here = server().url("/links.html");
    clearEvents();

    QWidget* view = backend().view();
    ASSERT_TRUE(view->focusProxy());
    // The engine drops input that comes before its first frame is on screen, and
    // the view says nothing of that frame: click until the page has had one.
    auto clickUntil = [&](const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier, view->rect().center());
            if (PumpUntil(done, 500ms, 20ms)) return true;
        }
        return false;
    };

    if (c.followed) {
        ASSERT_TRUE(clickUntil([&] { return !server().requestsFor("/target.html").empty(); }));
        return;
    }
    ASSERT_TRUE(clickUntil([&] { return inPage("window.clicks").toInt() > 0; })) << "no click came";
    Pump(500ms);
    EXPECT_THAT(server().requestsFor("/target.html"), IsEmpty());
    EXPECT_EQ(PageOf(backend())->url().toString().toStdString(), here);
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), widgetsBefore_);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, PageWindowsOnClick,
    ::testing::Values(ClickCase{"PlainLink", R"(<a id="hit" href="/target.html">go</a>)", true},
                      ClickCase{"TargetBlankLink", R"(<a id="hit" href="/target.html" target="_blank">go</a>)", false},
                      ClickCase{"WindowOpenInTheClick",
                                R"html(<button id="hit" onclick="window.open('/target.html')">go</button>)html",
                                false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace navorin::test
