#pragma once

// A browser engine over the fake browser, so that a browser control (and a window
// holding one) can be built and driven without the real engine:
//
//   auto browser = fake::FakeBrowser::Make();
//   auto control = new browser::BrowserControl(
//       std::make_unique<fake::FakeEngine>(browser, window), window);
//   browser->FireNavigation(u"http://start.test/");   // reaches the control's handlers

#include "browser/control/BrowserEngine.h"
#include "tests/double/FakeBrowser.h"

#include <QPointer>
#include <QWidget>

namespace fake {

class FakeEngine final : public browser::BrowserEngine {
public:
    // The view is created as a child of viewParent; the control then adopts it.
    FakeEngine(com::ComPtr<FakeBrowser> browser, QWidget* viewParent);
    ~FakeEngine() override;

    QWidget* view() override;
    com::ComPtr<com::IWebBrowser2> browser() override;
    void setEventSink(com::DWebBrowserEvents2* sink) override;

    FakeBrowser& fake() const { return *browser_; }

private:
    com::ComPtr<FakeBrowser> browser_;
    // Owned by its parent widget, never by the engine.
    QPointer<QWidget> view_;
};

}  // namespace fake
