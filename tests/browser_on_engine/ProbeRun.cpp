/*
 * Runs the probe once in a child process, with a temporary home folder and an adjusted
 * environment, and turns the way it ended into a ProbeRun. The caller's changes to the environment
 * are applied last, so they win over the defaults set here. A probe that does not start or does
 * not end in time returns early with exitCode still -1 and no sandbox lines. One that crashes gets
 * -1 as well, but its error output is still read and filtered.
 */
#include "tests/browser_on_engine/ProbeRun.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <grp.h>
#include <unistd.h>

namespace navorin::test {

ProbeRun RunProbe(const std::string& url, const std::map<QString, QString>& env, const QStringList& args,
                  bool asNormalUser)
{
    // Only root can become another user, so for anyone else asNormalUser changes nothing. The home
    // folder is private to its owner and has to be handed to nobody before the probe can use it.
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
            // The user id goes last: once it is given up, the process may no longer change its
            // groups.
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
    // The dynamic loader ends with 127 when a library cannot be loaded; without its message, 127
    // counts as an ordinary exit code.
    run.unreachable =
        run.exitCode == 127 && run.stderrText.find("error while loading shared libraries") != std::string::npos;
    for (const QByteArray& line : QByteArray::fromStdString(run.stderrText).split('\n')) {
        if (line.startsWith("navorin:") && line.contains("sandbox")) run.sandboxLines.push_back(line.toStdString());
    }
    return run;
}

}  // namespace navorin::test
