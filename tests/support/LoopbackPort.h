#pragma once

// A port of 127.0.0.1 held for as long as this lives, so that no other server (a
// test's run at the same time) can take it. A silent one takes connections and
// never answers: a print service, say, that holds whoever asks it. A refusing one
// never listens, so every connection to it is refused. No Qt.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace navorin::test {

class LoopbackPort {
public:
    enum class Kind { Silent, Refusing };

    explicit LoopbackPort(Kind kind) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (fd_ >= 0 && ::bind(fd_, generic, length) == 0 && (kind == Kind::Refusing || ::listen(fd_, 16) == 0) &&
            ::getsockname(fd_, generic, &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~LoopbackPort()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    // 0 when no socket could be had.
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

}  // namespace navorin::test
