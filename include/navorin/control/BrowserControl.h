#pragma once

/// @file
/// The browser control, its events and its waits for a document.

#include <navorin/Export.h>
#include <navorin/control/BrowserEngine.h>

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace browser {

/// How a wait for the top frame's document ended.
enum class DocumentWait {
    Complete,               ///< The document is complete.
    Failed,                 ///< The navigation failed, or could not start; statusCode says how (E_UNEXPECTED:
                            ///< refused, as waits were nested too deeply, and nothing was started).
    Cancelled,              ///< An OnBeforeNavigate2 handler cancelled it.
    RendererEnded,          ///< The page's renderer ended during the wait.
    TimedOut,               ///< No document was complete by the deadline.
    Destroyed,              ///< The control was destroyed during the wait.
    NotStarted,             ///< No top-frame navigation began within the time the wait gave it to begin.
    CancelledAfterRequest,  ///< An OnBeforeNavigate2 handler cancelled it after its request had been sent
                            ///< (kNavigationRequestSent): the server may have acted on it.
};

/// How a wait ended, and what for a person to read of it.
struct NAVORIN_EXPORT DocumentWaitResult {
    /// Which end it came to.
    DocumentWait outcome = DocumentWait::TimedOut;
    /// The document's address, or the one that failed or was cancelled.
    std::u16string url;
    /// NavigateError's status (an HTTP status or the engine's negative error), or
    /// the HRESULT with which Navigate refused; 0 otherwise.
    std::int32_t statusCode = 0;
    /// The wait's deadline, for the message; for NotStarted, the time a navigation was given to begin.
    std::chrono::milliseconds timeout{0};

    /// Whether the document is complete.
    explicit operator bool() const { return outcome == DocumentWait::Complete; }
    /// One sentence for a person, e.g. "No document was complete within 30 s." or
    /// "The navigation to http://x.test/ failed: the host name could not be
    /// resolved (net error -105)."
    std::u16string message() const;
};

/// What a navigation's failure status means, for a person: an HTTP status
/// ("HTTP 404 Not Found"), the engine's negative net error ("the connection was
/// refused (net error -102)") or the HRESULT with which Navigate refused.
NAVORIN_EXPORT std::u16string NavigationErrorText(std::int32_t statusCode);

class BrowserControlPrivate;

/// The embedded browser control: a widget over an engine that hands out the
/// control's IWebBrowser2 and raises the navigation events as handlers.
class NAVORIN_EXPORT BrowserControl : public QWidget {
    Q_OBJECT

public:
    /// DWebBrowserEvents2::BeforeNavigate2, with the control as sender.
    using BeforeNavigate2Handler = std::function<void(
        QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags, com::VARIANT* TargetFrameName,
        com::VARIANT* PostData, com::VARIANT* Headers, com::VARIANT_BOOL* Cancel)>;
    /// DWebBrowserEvents2::NavigateComplete2, with the control as sender.
    using NavigateComplete2Handler = std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL)>;
    /// DWebBrowserEvents2::DocumentComplete, with the control as sender.
    using DocumentCompleteHandler = std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL)>;
    /// DWebBrowserEvents2::NavigateError, with the control as sender.
    using NavigateErrorHandler =
        std::function<void(QObject* sender, com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* TargetFrameName,
                           com::VARIANT* StatusCode, com::VARIANT_BOOL* Cancel)>;
    /// The page's renderer ended (crashed or killed) under it.
    using RendererTerminatedHandler = std::function<void(QObject* sender)>;
    /// Answers a page's dialog itself, or returns nullopt to leave it to the policy.
    using PageDialogHandler = std::function<std::optional<DialogAnswer>(QObject* sender, const PageDialog& dialog)>;
    /// Given what a handler let escape; see setOnHandlerException.
    using HandlerExceptionHandler = std::function<void(std::exception_ptr)>;

    /// A control over engine (a WebEngineBackend, or a test's double), which it owns.
    BrowserControl(std::unique_ptr<BrowserEngine> engine, QWidget* parent);
    /// Ends every wait and call on it, which then say the control was destroyed.
    ~BrowserControl() override;

    /// The control's automation interface; what TNavorin is created over.
    com::IWebBrowser2* DefaultInterface() const;

    /// Sets the handler of BeforeNavigate2. Each event's handler is set (or
    /// cleared, with an empty function) at any time, from inside a handler as
    /// well: a handler runs to its end as it was when its event came. They live
    /// behind d_, so a new event is a new function.
    void setOnBeforeNavigate2(BeforeNavigate2Handler handler);
    /// Sets the handler of NavigateComplete2.
    void setOnNavigateComplete2(NavigateComplete2Handler handler);
    /// Sets the handler of DocumentComplete.
    void setOnDocumentComplete(DocumentCompleteHandler handler);
    /// Sets the handler of NavigateError.
    void setOnNavigateError(NavigateErrorHandler handler);
    /// Sets the handler called when the page's renderer ends.
    void setOnRendererTerminated(RendererTerminatedHandler handler);
    /// Sets the handler that may answer a page's dialogs before the policy does.
    void setOnPageDialog(PageDialogHandler handler);
    /// A handler must not let an exception unwind into the engine; one that does is
    /// caught here and handed to this (the application shows it). Unset, it is
    /// written to stderr.
    void setOnHandlerException(HandlerExceptionHandler handler);

    /// Dialogs are answered at once unless a program turns showing them on.
    void setDialogPolicy(const DialogPolicy& policy);
    /// The policy now in force.
    DialogPolicy dialogPolicy() const;
    /// How long one call into the page may take (30 s unless set).
    void setCallTimeout(std::chrono::milliseconds timeout);
    /// That bound.
    std::chrono::milliseconds callTimeout() const;

    /// The engine the control is built over.
    BrowserEngine& engine() const;

    /// Navigates the top frame and waits until its document is complete, the
    /// navigation fails or is cancelled, or the deadline passes. Events are
    /// delivered meanwhile; user input waits until the wait is over, as in a call
    /// into the page.
    /// A url without a scheme that names an existing local file or folder, relative
    /// to the working directory or absolute, is opened as that file's file:// address.
    DocumentWaitResult NavigateAndWait(const std::u16string& url,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));
    /// Runs action (a submit, a click) and waits for the document of the top-frame
    /// navigation it starts. Only a navigation that begins after the wait is armed
    /// counts, so a page still loading from before cannot end it early. An action
    /// that starts none ends in TimedOut; one that throws passes its exception on.
    /// Either wait, begun inside as many waits as may nest (8, of the control and of
    /// the calls into the page together), is refused before it navigates or runs
    /// action: Failed, with statusCode E_UNEXPECTED.
    DocumentWaitResult WaitForDocumentAfter(const std::function<void()>& action,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(30));
    /// As above, for an action that may start no navigation (a click, a submit its
    /// page stops): when none has begun within startWithin of the action's return,
    /// the wait ends then, NotStarted, instead of at its deadline.
    DocumentWaitResult WaitForDocumentAfter(const std::function<void()>& action, std::chrono::milliseconds timeout,
                                            std::chrono::milliseconds startWithin);

private:
    std::unique_ptr<BrowserControlPrivate> d_;
};

}  // namespace browser
