#pragma once

// The sandbox probe, a program of its own, run on a page as another user or in
// another environment, and what it said of Chromium's sandbox.
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace navorin::test {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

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
                  bool asNormalUser);

}  // namespace navorin::test
