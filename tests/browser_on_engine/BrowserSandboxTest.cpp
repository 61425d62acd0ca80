// Chromium's sandbox is said to be off whenever it is, and only then.
#include "tests/browser_on_engine/ProbeRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestServer.h"

#include <gmock/gmock.h>

#include <map>
#include <string>

#include <grp.h>
#include <sched.h>
#include <unistd.h>

namespace navorin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

}  // namespace
}  // namespace navorin::test
