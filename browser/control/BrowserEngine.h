#pragma once

#include "browser/mshtml/WebBrowser.h"

class QWidget;

namespace browser {

// What a browser control is built over: the real engine, or a test double.
class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;

    // The widget that shows the page. The control takes it as its child.
    virtual QWidget* view() = 0;
    virtual com::ComPtr<com::IWebBrowser2> browser() = 0;
    // Where the engine delivers its navigation events; nullptr detaches. Events are
    // delivered synchronously on the UI thread.
    virtual void setEventSink(com::DWebBrowserEvents2* sink) = 0;

protected:
    BrowserEngine() = default;
    BrowserEngine(const BrowserEngine&) = delete;
    BrowserEngine& operator=(const BrowserEngine&) = delete;
};

}  // namespace browser
