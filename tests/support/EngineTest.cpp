/*
 * Drives a real browser control inside a plain widget for one test case and keeps a list of the
 * navigation events it raises. The constructor builds the server, window, backend and control in
 * that order, then hooks three callbacks that append to the same list. Navigation, document access
 * and error texts all go through that control, which owns the backend, so the raw pointers held
 * here are borrowed. Teardown runs timers first, then the reference to the browser object, then
 * the window.
 */
#include "tests/support/EngineTest.h"
#include "browser/webengine/WebEngineBackendTesting.h"

#include <navorin/com/ErrorInfo.h>
#include <navorin/webengine/WebEngineProcess.h>

#include <QString>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

#include <signal.h>

namespace navorin::test {

void PrepareEngineProcess()
{
    browser::PrepareWebEngineProcess();
    // An empty value counts as unset here; a platform the caller named is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

std::optional<QVariant> EvaluateInPage(QWebEnginePage& page, const QString& script, std::chrono::milliseconds timeout,
                                       quint32 world)
{
    // Shared, so that an answer after the timeout finds it still there.
    auto answer = std::make_shared<std::optional<QVariant>>();
    const bool answered = RunUntilCalled(
        [&](const std::function<void()>& ended) {
            page.runJavaScript(script, world, [answer, ended](const QVariant& v) {
                *answer = v;
                // The answer is stored before the wait ends, since it is read as soon as the wait
                // returns.
                ended();
            });
        },
        timeout);
    // A script that yields undefined still counts as answered: the result then holds an invalid
    // QVariant, which differs from nullopt.
    return answered ? *answer : std::nullopt;
}

EngineTest::EngineTest(Window window) : server_(std::make_unique<TestServer>()), window_(std::make_unique<QWidget>())
{
    window_->resize(800, 600);
    auto backend = std::make_unique<browser::WebEngineBackend>(window_.get());
    // Taken before the move, which leaves the local pointer empty.
    backend_ = backend.get();
    control_ = new browser::BrowserControl(std::move(backend), window_.get());
    control_->resize(800, 600);
    top_ = com::ComPtr<com::IDispatch>(static_cast<com::IDispatch*>(control_->DefaultInterface()));
    // A null variant, or one that is not a string, gives an empty URL.
    auto url = [](com::VARIANT* v) { return v && v->vt == com::VT_BSTR ? Utf8(v->bstrVal) : std::string(); };
    control_->setOnBeforeNavigate2([this, url](QObject*, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT*,
                                               com::VARIANT*, com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL*) {
        events_.push_back({"BeforeNavigate2", pDisp, url(URL)});
    });
    control_->setOnNavigateComplete2([this, url](QObject*, com::IDispatch* pDisp, com::VARIANT* URL) {
        events_.push_back({"NavigateComplete2", pDisp, url(URL)});
    });
    control_->setOnDocumentComplete([this, url](QObject*, com::IDispatch* pDisp, com::VARIANT* URL) {
        events_.push_back({"DocumentComplete", pDisp, url(URL)});
    });
    if (window == Window::Shown) window_->show();
}

EngineTest::~EngineTest()
{
    // Timers bound to the context go first, so none can fire into a control that is being
    // destroyed.
    context_.reset();
    top_ = nullptr;
    window_.reset();
    // Lets the engine finish tearing the page down before the next test.
    Pump(std::chrono::milliseconds(50));
}

com::IDispatch* EngineTest::topDispatch() const { return top_.get(); }

void EngineTest::killRendererIn(std::chrono::milliseconds delay)
{
    const auto pid = static_cast<pid_t>(PageOf(backend())->renderProcessPid());
    // A pid of 0 or -1 would make kill() signal a whole group of processes, the test's own among
    // them.
    ASSERT_GT(pid, 0);
    QTimer::singleShot(delay, context(), [pid] { ::kill(pid, SIGKILL); });
}

void EngineTest::destroyControl()
{
    // Nothing of the test's own keeps the control's browser object alive: whoever
    // still holds it holds the only reference.
    top_ = nullptr;
    // Deleting a child widget also takes it off its parent, so the window does not delete it
    // again.
    delete control_;
    control_ = nullptr;
    backend_ = nullptr;
}

::testing::AssertionResult EngineTest::navigateAndWait(const std::string& url, std::chrono::milliseconds timeout)
{
    const browser::DocumentWaitResult done = control_->NavigateAndWait(U16(url), timeout);
    if (done) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Utf8(done.message());
}

::testing::AssertionResult EngineTest::loadPage(const std::string& path, const std::string& html)
{
    server_->addPage(path, html);
    return navigateAndWait(server_->url(path));
}

com::ComPtr<com::IHTMLDocument2> EngineTest::document()
{
    com::ComPtr<com::IDispatch> disp;
    if (com::Failed(browser()->get_Document(&disp))) return {};
    com::ComPtr<com::IHTMLDocument2> doc;
    if (com::Failed(disp.As(&doc))) return {};
    return doc;
}

com::ComPtr<com::IHTMLElement> EngineTest::body()
{
    com::ComPtr<com::IHTMLElement> b;
    if (auto doc = document()) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
        // give.
        EXPECT_EQ(doc->get_body(&b), com::S_OK) << lastError();
    }
    return b;
}

std::string EngineTest::lastError()
{
    const auto info = com::GetErrorInfo();
    return info ? Utf8(info->description) : std::string();
}

}  // namespace navorin::test
