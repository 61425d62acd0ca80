#pragma once

// A small HTTP server for engine tests, listening on 127.0.0.1 on a port the
// system picks, serving from its own thread.
//
//   TestServer server;
//   server.addPage("/form.html", "<form>...</form>");
//   backend.navigate(server.url("/form.html"));
//   ... server.requests() shows what the page sent (query and form values).
//
// addSlowPage sends the head of a page at once and holds the rest back, so the
// page stays loading for as long as the test wants.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace navorin::test {

struct ReceivedRequest {
    std::string method;
    std::string path;
    // Query and urlencoded form values together, as the server parsed them.
    std::multimap<std::string, std::string> params;
    std::string body;

    std::string param(const std::string& key) const;
};

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;

    void addPage(const std::string& path, std::string body, std::string contentType = "text/html; charset=utf-8",
                 std::map<std::string, std::string> headers = {});
    // Sends head at once, then keeps the response open for hold (or until the
    // server stops), then sends tail.
    void addSlowPage(const std::string& path, std::string head, std::chrono::milliseconds hold,
                     std::string tail = "</body></html>");

    // Answers nothing, not even its headers, for delay; then sends the page whole.
    void addDelayedPage(const std::string& path, std::string body, std::chrono::milliseconds delay);

    // Answers with that HTTP status (an empty body is allowed).
    void addStatusPage(const std::string& path, int status, std::string body);

    // Answers 302, sending the browser on to location.
    void addRedirect(const std::string& path, const std::string& location);

    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedRequest> requestsFor(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace navorin::test
