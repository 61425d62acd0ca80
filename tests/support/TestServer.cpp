/*
 * Answers HTTP requests from a table of pages keyed by exact path, on cpp-httplib's threads, while
 * the test thread fills that table and reads back what was asked. The constructor returns only
 * once the server runs; each GET or POST then goes through serve, which records it, copies the
 * page and sends it at once, after a delay or in two parts. One mutex guards the pages and the
 * recorded requests. The destructor raises a flag that waiting responses poll, stops the server
 * and joins its thread, in that order.
 */
#include "tests/support/TestServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace navorin::test {

// A missing key and a key with an empty value both give an empty string. For a repeated key, find
// may return any of its values; read params to see them all.
std::string ReceivedRequest::param(const std::string& key) const
{
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

struct TestServer::Impl {
    // The add functions fill this by position, so a new field belongs at the end.
    struct Page {
        std::string body;
        std::string contentType;
        bool slow = false;
        std::chrono::milliseconds hold{0};
        std::string tail;
        std::map<std::string, std::string> headers;
        int status = 200;
        std::chrono::milliseconds delay{0};
    };

    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::map<std::string, Page> pages;
    std::vector<ReceivedRequest> requests;

    void record(const httplib::Request& req)
    {
        ReceivedRequest r;
        r.method = req.method;
        r.path = req.path;
        for (const auto& [k, v] : req.params) r.params.emplace(k, v);
        r.body = req.body;
        const std::lock_guard lock(mutex);
        requests.push_back(std::move(r));
    }

    void serve(const httplib::Request& req, httplib::Response& res)
    {
        // Recorded before the lookup and any waiting, so a request for an unknown path is listed
        // too, and a test can see a delayed one while it is still unanswered.
        record(req);
        Page page;
        {
            const std::lock_guard lock(mutex);
            const auto it = pages.find(req.path);
            if (it == pages.end()) {
                res.status = 404;
                res.set_content("<html><body>not found</body></html>", "text/html");
                return;
            }
            // A copy, so the lock is released before the waits below and a later addPage for the
            // same path cannot change an answer under way.
            page = it->second;
        }
        const auto answerAt = std::chrono::steady_clock::now() + page.delay;
        // Slept in 10 ms slices so that stopping cuts the delay short; the page is then answered
        // as usual.
        while (!stopping && std::chrono::steady_clock::now() < answerAt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto& [name, value] : page.headers) res.set_header(name, value);
        // A content provider of known length is sent as it is: set_content would
        // have text compressed with brotli at its slowest, 2 s for 1 MB, and a slow
        // page would have its head held back along with the rest.
        if (!page.slow) {
            res.status = page.status;
            if (page.body.empty()) {
                res.set_content(page.body, page.contentType);
                return;
            }
            // The provider runs after serve has returned and its page is gone, so the lambda must
            // own a share of the body.
            auto body = std::make_shared<const std::string>(std::move(page.body));
            res.set_content_provider(
                body->size(), page.contentType, [body](size_t offset, size_t length, httplib::DataSink& sink) {
                    return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                });
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + page.hold;
        const std::string whole = page.body + page.tail;
        res.set_content_provider(
            whole.size(), page.contentType,
            [this, whole, headSize = page.body.size(), deadline](size_t offset, size_t, httplib::DataSink& sink) {
                // The library calls again with the offset advanced by what was written. With a
                // head of 10 bytes and a tail of 14, the length announced is 24: the call at
                // offset 0 writes 10 and returns, the call at offset 10 waits for the deadline and
                // writes the other 14.
                if (offset < headSize) return sink.write(whole.data() + offset, headSize - offset);
                while (!stopping && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                // Returning false gives the response up without its tail, which frees the server's
                // thread for the shutdown.
                if (stopping) return false;
                return sink.write(whole.data() + offset, whole.size() - offset);
            });
    }
};

TestServer::TestServer() : impl_(std::make_unique<Impl>())
{
    Impl* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
    impl->server.Get(".*", handler);
    impl->server.Post(".*", handler);
    // A response goes out as its headers and then its body: with Nagle's rule the
    // body waits for the client's delayed acknowledgement, and a small page's load
    // took 2 ms or 30 ms by chance.
    impl->server.set_tcp_nodelay(true);
    // Stopping waits for every idle keep-alive connection to time out: 1 s, not the
    // library's 5, at the end of a case whose engine still holds one.
    impl->server.set_keep_alive_timeout(1);
    port_ = impl->server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind to 127.0.0.1");
    impl->thread = std::thread([impl] {
        impl->server.listen_after_bind();
        // Tells a listen that has already failed from one that has yet to begin: is_running() is
        // false for both.
        impl->listenEnded = true;
    });
    // stop() does nothing until the server runs, so a server stopped at once
    // would otherwise listen for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl->server.is_running() && !impl->listenEnded && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!impl->server.is_running() && !impl->listenEnded) {
        // Neither stoppable nor joinable: the thread keeps what it uses.
        impl->thread.detach();
        static_cast<void>(impl_.release());
        throw std::runtime_error("test server: it did not start listening within 10 s");
    }
    if (!impl->server.is_running()) {
        // The thread is past listening, so the join is short; destroying Impl with a joinable
        // thread would terminate the program.
        impl->thread.join();
        throw std::runtime_error("test server: it stopped listening at once");
    }
}

TestServer::~TestServer()
{
    // Raised first: the join waits for responses under way, and a held page would otherwise keep
    // it until its deadline.
    impl_->stopping = true;
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TestServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::addPage(const std::string& path, std::string body, std::string contentType,
                         std::map<std::string, std::string> headers)
{
    const std::lock_guard lock(impl_->mutex);
    impl_->pages[path] = Impl::Page{std::move(body), std::move(contentType), false, {}, {}, std::move(headers)};
}

void TestServer::addSlowPage(const std::string& path, std::string head, std::chrono::milliseconds hold,
                             std::string tail)
{
    const std::lock_guard lock(impl_->mutex);
    impl_->pages[path] = Impl::Page{std::move(head), "text/html; charset=utf-8", true, hold, std::move(tail), {}};
}

void TestServer::addDelayedPage(const std::string& path, std::string body, std::chrono::milliseconds delay)
{
    const std::lock_guard lock(impl_->mutex);
    Impl::Page page{std::move(body), "text/html; charset=utf-8", false, {}, {}, {}};
    // Set by name because delay comes after status, which thus keeps its default of 200.
    page.delay = delay;
    impl_->pages[path] = std::move(page);
}

void TestServer::addStatusPage(const std::string& path, int status, std::string body)
{
    const std::lock_guard lock(impl_->mutex);
    impl_->pages[path] = Impl::Page{std::move(body), "text/html; charset=utf-8", false, {}, {}, {}, status};
}

void TestServer::addRedirect(const std::string& path, const std::string& location)
{
    const std::lock_guard lock(impl_->mutex);
    impl_->pages[path] = Impl::Page{{}, "text/html; charset=utf-8", false, {}, {}, {{"Location", location}}, 302};
}

std::vector<ReceivedRequest> TestServer::requests() const
{
    // The caller gets a copy made under the lock, and can walk it while further requests are
    // recorded.
    const std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<ReceivedRequest> TestServer::requestsFor(const std::string& path) const
{
    std::vector<ReceivedRequest> out;
    // requests() takes the lock itself, and one thread must not lock a std::mutex twice, so none
    // is taken here. Its result is a copy, hence the items may be moved out.
    for (auto& r : requests()) {
        if (r.path == path) out.push_back(std::move(r));
    }
    return out;
}

}  // namespace navorin::test
