#pragma once

#include <cerrno>
#include <csignal>
#include <exception>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace navorin::test {

namespace detail {

inline void WriteAll(int fd, const std::string& s)
{
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

inline std::string ReadToEnd(int fd)
{
    std::string s;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<std::size_t>(n));
    return s;
}

inline std::string Ended(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return "waitpid failed";
    }
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
    return {};
}

[[noreturn]] inline void RunChild(const std::function<std::string()>& f, int out)
{
    std::string result;
    try {
        result = f();
    } catch (const std::exception& e) {
        result = std::string("exception: ") + e.what();
    } catch (...) {
        result = "unknown exception";
    }
    WriteAll(out, result);
    ::_exit(0);
}

}  // namespace detail

// Runs f in a forked child and gives what it returned. A child that does not end
// normally gives "killed by signal N" or "exit N" instead, so a test sees that too.
// Record locks and resource limits belong to a process, hence the child.
inline std::string RunInChild(const std::function<std::string()>& f)
{
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        detail::RunChild(f, fds[1]);
    }
    ::close(fds[1]);
    std::string result = detail::ReadToEnd(fds[0]);
    ::close(fds[0]);
    const std::string ended = detail::Ended(pid);
    return ended.empty() ? result : ended;
}

// A child process that runs setUp (taking a lock, say) and keeps what it holds until
// this object is destroyed. Ready() gives what setUp returned.
class HeldByChild {
public:
    explicit HeldByChild(const std::function<std::string()>& setUp)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            ready_ = "pipe failed";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            detail::WriteAll(ready[1], setUp());
            ::close(ready[1]);
            char c;
            while (::read(release[0], &c, 1) > 0) {}
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        ready_ = detail::ReadToEnd(ready[0]);
        ::close(ready[0]);
    }
    ~HeldByChild()
    {
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) detail::Ended(pid_);
    }
    HeldByChild(const HeldByChild&) = delete;
    HeldByChild& operator=(const HeldByChild&) = delete;

    const std::string& Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    std::string ready_;
};

}  // namespace navorin::test
