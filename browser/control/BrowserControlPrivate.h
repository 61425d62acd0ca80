#pragma once

// What the browser control keeps to itself: its engine, its waits, and the
// engine's events, which it turns into the control's handlers and its waits'
// ends. Not installed: the public class holds only a pointer to this.

#include <navorin/control/BrowserControl.h>
#include <navorin/control/BrowserEngine.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace browser {

class BrowserControlPrivate final : public EngineEvents {
public:
    BrowserControlPrivate(BrowserControl& control, std::unique_ptr<BrowserEngine> engine);

    // One wait for a document, on the stack of whoever waits.
    struct Wait;

    // Runs action and waits for the document of the top-frame navigation begun
    // after it was armed. url names the navigation when the wait is refused.
    DocumentWaitResult waitAfter(const std::u16string& url, const std::function<void(Wait&)>& action,
                                 std::chrono::milliseconds timeout);
    bool isTop(com::IDispatch* pDisp) const;

    void BeforeNavigate2(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags, com::VARIANT* TargetFrameName,
                         com::VARIANT* PostData, com::VARIANT* Headers, com::VARIANT_BOOL* Cancel) override;
    void NavigateComplete2(com::IDispatch* pDisp, com::VARIANT* URL) override;
    void DocumentComplete(com::IDispatch* pDisp, com::VARIANT* URL) override;
    void NavigateError(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* TargetFrameName,
                       com::VARIANT* StatusCode, com::VARIANT_BOOL* Cancel) override;
    void RendererTerminated() override;
    std::optional<DialogAnswer> PageDialogOpened(const PageDialog& dialog) override;

    // The public object: the sender of every handler's call.
    BrowserControl* q_;
    std::unique_ptr<BrowserEngine> engine_;
    com::ComPtr<com::IWebBrowser2> browser_;
    // The program's handlers; each event calls a copy, so a handler may replace or
    // clear its own.
    BrowserControl::BeforeNavigate2Handler onBeforeNavigate2;
    BrowserControl::NavigateComplete2Handler onNavigateComplete2;
    BrowserControl::DocumentCompleteHandler onDocumentComplete;
    BrowserControl::NavigateErrorHandler onNavigateError;
    BrowserControl::RendererTerminatedHandler onRendererTerminated;
    BrowserControl::PageDialogHandler onPageDialog;
    BrowserControl::HandlerExceptionHandler onHandlerException;
    // The waits in progress, innermost last; each lives on its caller's stack.
    std::vector<Wait*> waits_;
};

}  // namespace browser
