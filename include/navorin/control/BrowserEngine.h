#pragma once

/// @file
/// What a browser control is built over, and what the engine reports to it.

#include <navorin/Export.h>
#include <navorin/control/PageDialog.h>
#include <navorin/mshtml/WebBrowser.h>

#include <chrono>
#include <cstdint>
#include <optional>

class QWidget;

namespace browser {

/// A bit of BeforeNavigate2's Flags: the navigation's request has been sent
/// already (a server's redirect, history, a reload), so a cancel stops only what
/// follows, and the server may have acted on the request. The control's own
/// Navigate and the page's links, scripts and form submissions are asked before
/// their request, without it.
inline constexpr std::int32_t kNavigationRequestSent = 0x10000;

/// What an engine reports to its control: the control's own events, and what
/// the engine knows beyond them.
class NAVORIN_EXPORT EngineEvents : public com::DWebBrowserEvents2 {
public:
    /// The renderer of the page ended (crashed or killed); the page is gone until
    /// the next navigation.
    virtual void RendererTerminated() = 0;
    /// The page opened a dialog; an answer settles it, nullopt leaves it to the
    /// dialog policy.
    virtual std::optional<DialogAnswer> PageDialogOpened(const PageDialog& dialog) = 0;

protected:
    /// Made only as part of a sink.
    EngineEvents() = default;
    /// Copied only as part of a sink.
    EngineEvents(const EngineEvents&) = default;
    /// Assigned only as part of a sink.
    EngineEvents& operator=(const EngineEvents&) = default;
    ~EngineEvents() = default;
};

/// What a browser control is built over: the real engine, or a test double.
class NAVORIN_EXPORT BrowserEngine {
public:
    /// Owned through this class, by the control.
    virtual ~BrowserEngine() = default;

    /// The widget that shows the page. The control takes it as its child.
    virtual QWidget* view() = 0;
    /// The control's automation interface, over the live page.
    virtual com::ComPtr<com::IWebBrowser2> browser() = 0;
    /// Where the engine delivers its navigation events; nullptr detaches. Events are
    /// delivered on the UI thread, in order, where a handler may call into a page:
    /// inside the call that raised them, or while messages are processed.
    virtual void setEventSink(EngineEvents* sink) = 0;
    /// Delivers now the events raised so far and not yet delivered (a wait about to
    /// begin counts only what comes after them).
    virtual void deliverPendingEvents() {}

    /// How dialogs that no handler answers are dealt with.
    virtual void setDialogPolicy(const DialogPolicy& policy) = 0;
    /// The policy now in force.
    virtual DialogPolicy dialogPolicy() const = 0;
    /// How long one call into the page waits before it fails with E_TIMEOUT.
    virtual void setCallTimeout(std::chrono::milliseconds timeout) = 0;
    /// That bound.
    virtual std::chrono::milliseconds callTimeout() const = 0;

protected:
    /// Made only as an engine of a class of its own.
    BrowserEngine() = default;
    /// An engine is one page: it is not copied.
    BrowserEngine(const BrowserEngine&) = delete;
    /// Not assigned, for the same reason.
    BrowserEngine& operator=(const BrowserEngine&) = delete;
};

}  // namespace browser
