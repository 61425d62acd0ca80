#include <navorin/webengine/WebEngineProcess.h>

#include "browser/webengine/LocalFileScheme.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <locale.h>

#include <unistd.h>

namespace browser {

namespace {

QtMessageHandler previousHandler = nullptr;
bool prepared = false;

// What the engine says on every start, whatever the program does: its GL and
// start-up report, the page's console, and the lines of its set-up below.
bool IsEngineDiagnostic(const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "";
    if (std::strcmp(category, "qt.webenginecontext") == 0 || std::strcmp(category, "js") == 0 ||
        std::strncmp(category, "qt.rhi.", 7) == 0) {
        return true;
    }
    static const char* const kStartupLines[] = {
        "Sandboxing disabled by user.",
        "WebEngineContext used before QtWebEngineCore::initialize()",
        // The same, as Qt 6.8 words it, where no GL context can be made offscreen.
        "WebEngineContext is used before QtWebEngineQuick::initialize()",
        "No suitable graphics backend found",
        "QStandardPaths: XDG_RUNTIME_DIR not set",
        // Qt 6.8's engine probes the GPU even with none, offscreen or under Xvfb.
        "QRhiGles2: Failed to create",
        "This plugin does not support createPlatformVulkanInstance",
        "QVulkanInstance: Failed to initialize Vulkan",
        "Unable to detect GPU vendor",
    };
    return std::ranges::any_of(kStartupLines,
                               [&](const char* line) { return message.startsWith(QLatin1String(line)); });
}

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && IsEngineDiagnostic(context, message)) return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

bool DiagnosticsAsked(const WebEngineProcessOptions& options)
{
    if (options.engineDiagnostics) return true;
    const QByteArray asked = qgetenv("NAVORIN_ENGINE_DIAGNOSTICS");
    return !asked.isEmpty() && asked != "0";
}

// Chromium's own log lines, of the browser and of every child process, stop
// short of fatal ones; a level the caller set is left as it is.
void QuietChromium()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--log-level") || flags.contains("--enable-logging")) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += "--log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// Qt needs a UTF-8 character encoding. Where the environment names none (LC_ALL,
// LC_CTYPE and LANG unset, or "C" or "POSIX", as on a new machine or under env -i),
// Qt switches LC_CTYPE to C.UTF-8 itself and says so on stderr at every start; the
// same switch made before Qt looks is silent, and the engine's processes inherit
// it. An encoding the user named, and a locale forced with LC_ALL, are left to Qt.
void PreferUtf8Encoding()
{
    if (!qEnvironmentVariableIsEmpty("LC_ALL")) return;
    const QByteArray named = qEnvironmentVariableIsEmpty("LC_CTYPE") ? qgetenv("LANG") : qgetenv("LC_CTYPE");
    if (!named.isEmpty() && named != "C" && named != "POSIX") return;
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{}) return;
    ::freelocale(utf8);
    qputenv("LC_CTYPE", "C.UTF-8");
}

}  // namespace

void PrepareWebEngineProcess() { PrepareWebEngineProcess(WebEngineProcessOptions{}); }

void PrepareWebEngineProcess(const WebEngineProcessOptions& options)
{
    PreferUtf8Encoding();
    // Said by the first page once its renderer runs (ReportRendererSandbox).
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!DiagnosticsAsked(options)) {
        QuietChromium();
        // Installed once: a second call must not chain the filter to itself.
        static const bool installed = [] {
            previousHandler = qInstallMessageHandler(QuietHandler);
            return true;
        }();
        (void)installed;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine takes schemes only before it starts.
    LocalFileScheme::registerScheme();
    prepared = true;
}

bool WebEngineProcessPrepared() { return prepared; }

}  // namespace browser
