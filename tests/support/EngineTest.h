#pragma once

// Fixture for tests on the real engine. The test executable links
// navorin_test_support, whose main() prepares the process (sandbox when root,
// offscreen platform) and creates the QApplication.
//
//   class MyTest : public navorin::test::EngineTest {};
//   TEST_F(MyTest, Loads) {
//       ASSERT_TRUE(navigateAndWait(server().url("/page.html")));
//       ... browser() is the control's IWebBrowser2, events() what it reported.
//   }

#include "tests/support/TestServer.h"
#include "tests/support/Text.h"
#include "tests/support/Wait.h"
#include <navorin/control/BrowserControl.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <gtest/gtest.h>

#include <QVariant>
#include <QWebEngineScript>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWebEnginePage;

namespace navorin::test {

using namespace std::chrono_literals;

// The process as the engine's tests and benchmarks run it: Chromium's sandbox off
// as root, the offscreen platform unless another is set. Call before QApplication.
void PrepareEngineProcess();

// Runs script in world (the page's own by default) and waits for its answer;
// nullopt when none came within timeout (the answer may still come later, and is
// then dropped). Ends the moment the answer comes, so it can be timed.
std::optional<QVariant> EvaluateInPage(QWebEnginePage& page, const QString& script,
                                       std::chrono::milliseconds timeout = 10s,
                                       quint32 world = QWebEngineScript::MainWorld);

// One navigation event as the control raised it.
struct BrowserEvent {
    std::string name;  // "BeforeNavigate2", "NavigateComplete2", "DocumentComplete"
    com::IDispatch* pDisp = nullptr;
    std::string url;
};

class EngineTest : public ::testing::Test {
protected:
    enum class Window { Shown, NeverShown };
    explicit EngineTest(Window window = Window::Shown);
    ~EngineTest() override;

    TestServer& server() { return *server_; }
    browser::BrowserControl& control() { return *control_; }
    browser::WebEngineBackend& backend() { return *backend_; }
    com::IWebBrowser2* browser() const { return control_->DefaultInterface(); }
    com::IDispatch* topDispatch() const;
    const std::vector<BrowserEvent>& events() const { return events_; }
    void clearEvents() { events_.clear(); }

    // Navigates and waits for the top frame's document; a failure says why.
    [[nodiscard]] ::testing::AssertionResult navigateAndWait(const std::string& url,
                                                             std::chrono::milliseconds timeout = 20s);
    // Serves html at path and navigates to it.
    [[nodiscard]] ::testing::AssertionResult loadPage(const std::string& path, const std::string& html);
    // The current document as IHTMLDocument2 (empty on failure).
    com::ComPtr<com::IHTMLDocument2> document();
    // The current document's body (empty when there is none; a failure is reported).
    com::ComPtr<com::IHTMLElement> body();
    // The last failure's description from the thread's error information.
    static std::string lastError();
    // Destroys the control now (its backend with it).
    void destroyControl();
    // What a case's timers are bound to: they go with the case, before its control.
    QObject* context() const { return context_.get(); }
    // Kills the page's renderer process after delay.
    void killRendererIn(std::chrono::milliseconds delay);

private:
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<QWidget> window_;
    browser::BrowserControl* control_ = nullptr;
    browser::WebEngineBackend* backend_ = nullptr;
    com::ComPtr<com::IDispatch> top_;
    std::vector<BrowserEvent> events_;
};

}  // namespace navorin::test
