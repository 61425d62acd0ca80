#include "browser/webengine/SandboxReport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace browser {

namespace {

// "pid:[4026531836]": which namespace a process is in.
QByteArray linkText(const QByteArray& path)
{
    char text[64];
    const ssize_t n = ::readlink(path.constData(), text, sizeof text);
    return n > 0 ? QByteArray(text, n) : QByteArray();
}

enum class Sandbox { Whole, FilterOnly, None };

// Both of the sandbox's layers leave a mark the kernel shows: the seccomp filter
// (Seccomp: 2 in status) and the namespaces the renderer was started in (a pid
// namespace of its own). Where a process may make no namespaces (in a chroot,
// say) the engine runs its renderers under the filter alone. nullopt when the
// process cannot be read.
std::optional<Sandbox> rendererSandbox(qint64 pid)
{
    if (pid <= 0) return std::nullopt;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<int> seccomp;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Seccomp:")) seccomp = line.mid(8).trimmed().toInt();
    }
    const QByteArray ownNs = linkText("/proc/self/ns/pid");
    const QByteArray itsNs = linkText(QByteArray("/proc/") + QByteArray::number(pid) + "/ns/pid");
    if (!seccomp || ownNs.isEmpty() || itsNs.isEmpty()) return std::nullopt;
    if (*seccomp == 0) return Sandbox::None;
    return itsNs == ownNs ? Sandbox::FilterOnly : Sandbox::Whole;
}

// The engine takes its flags from QTWEBENGINE_CHROMIUM_FLAGS when that is set,
// else from the program's arguments after --webEngineArgs.
bool noSandboxFlag()
{
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox");
    }
    const QStringList args = QCoreApplication::arguments();
    const auto from = args.indexOf(
        QRegularExpression(QStringLiteral("^--webEngineArgs$"), QRegularExpression::CaseInsensitiveOption));
    return from >= 0 && args.indexOf(QStringLiteral("--no-sandbox"), from) > from;
}

// What turned the sandbox off, from the inputs that can; empty when none did.
const char* offByInput()
{
    if (::geteuid() == 0) return "running as root";
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return "QTWEBENGINE_DISABLE_SANDBOX is set";
    if (noSandboxFlag()) return "--no-sandbox was given";
    return nullptr;
}

}  // namespace

void ReportRendererSandbox(qint64 rendererPid)
{
    static bool reported = false;
    if (reported) return;
    const char* cause = offByInput();
    const std::optional<Sandbox> sandbox = rendererSandbox(rendererPid);
    // A load that ended before any renderer ran tells nothing; the next may.
    if (!sandbox && !cause) return;
    reported = true;
    switch (sandbox.value_or(Sandbox::None)) {
    case Sandbox::Whole: return;
    case Sandbox::FilterOnly:
        std::fputs("navorin: the page's renderer runs without the namespaces of Chromium's sandbox, under its "
                   "seccomp filter alone\n",
                   stderr);
        break;
    case Sandbox::None:
        if (cause) {
            std::fprintf(stderr, "navorin: %s, so Chromium's sandbox is off\n", cause);
        } else {
            std::fputs("navorin: the page's renderer runs without Chromium's sandbox\n", stderr);
        }
        break;
    }
    std::fflush(stderr);
}

}  // namespace browser
