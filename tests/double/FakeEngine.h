#pragma once

// A browser engine over the fake browser, so that a browser control (and a window
// holding one) can be built and driven without the real engine:
//
//   auto browser = FakeBrowser::Make();
//   auto control = new browser::BrowserControl(
//       std::make_unique<FakeEngine>(browser, window), window);
//   browser->FireNavigation(u"http://start.test/");   // reaches the control's handlers

#include "tests/double/FakeBrowser.h"
#include <navorin/control/BrowserEngine.h>

#include <QPointer>
#include <QWidget>

namespace navorin::test {

class FakeEngine final : public browser::BrowserEngine {
public:
    // The view is created as a child of viewParent; the control then adopts it.
    FakeEngine(com::ComPtr<FakeBrowser> browser, QWidget* viewParent);
    ~FakeEngine() override;

    QWidget* view() override;
    com::ComPtr<com::IWebBrowser2> browser() override;
    void setEventSink(browser::EngineEvents* sink) override;
    void setDialogPolicy(const browser::DialogPolicy& policy) override { policy_ = policy; }
    browser::DialogPolicy dialogPolicy() const override { return policy_; }
    void setCallTimeout(std::chrono::milliseconds timeout) override { timeout_ = timeout; }
    std::chrono::milliseconds callTimeout() const override { return timeout_; }

    FakeBrowser& fake() const { return *browser_; }
    // What the engine reports beyond the browser's events, as the real one would.
    void FireRendererTerminated();
    std::optional<browser::DialogAnswer> FirePageDialog(const browser::PageDialog& dialog);

private:
    com::ComPtr<FakeBrowser> browser_;
    browser::EngineEvents* sink_ = nullptr;
    browser::DialogPolicy policy_;
    std::chrono::milliseconds timeout_{30000};
    // Owned by its parent widget, never by the engine.
    QPointer<QWidget> view_;
};

}  // namespace navorin::test
