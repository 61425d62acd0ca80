/*
 * Puts an engine's view into a widget, passes the engine's events to the handlers the application
 * set, and lets a caller wait until a top-frame navigation has ended. A wait is a record on the
 * stack of waitAfter, listed in waits_ while a nested event loop runs. An engine event goes to the
 * application's handler first and then, if the control still exists, settles the waits on the
 * list. Since a handler or a waited-for action may destroy the control, code that runs after one
 * checks a QPointer before it touches a member. The outcomes and status codes are turned into
 * sentences here too.
 */
#include <navorin/control/BrowserControl.h>

#include "browser/control/BrowserControlPrivate.h"
#include "browser/control/NestedWait.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <span>

namespace browser {

// Members are initialised in the order they are declared, so engine_ has to be declared before
// browser_: the browser is fetched through engine_, and the parameter is empty once it has been
// moved from.
BrowserControlPrivate::BrowserControlPrivate(BrowserControl& control, std::unique_ptr<BrowserEngine> engine)
    : q_(&control), engine_(std::move(engine)), browser_(engine_->browser())
{
}

BrowserControl::BrowserControl(std::unique_ptr<BrowserEngine> engine, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<BrowserControlPrivate>(*this, std::move(engine)))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An engine may have no view. The layout then stays empty and the focus proxy is null, which
    // Qt takes as no proxy.
    if (QWidget* view = d_->engine_->view()) layout->addWidget(view);
    setFocusProxy(d_->engine_->view());
    // Events are let in last, when the private object and the layout they may reach are in place.
    d_->engine_->setEventSink(d_.get());
}

// One armed wait. It lives on the stack of waitAfter while waits_ holds a bare pointer to it, so
// it must leave the list before that function returns.
struct BrowserControlPrivate::Wait {
    DocumentWaitResult result;
    // A top-frame navigation began while the wait was armed.
    bool navigating = false;
    // Set together with the outcome. The navigation events and finish() pass over a wait that is
    // done; end() does not, so a later loss of the renderer or the control replaces even Complete.
    bool done = false;
    NestedWait* nested = nullptr;

    // The first outcome stands...
    void finish(DocumentWait outcome)
    {
        if (!done) end(outcome);
    }
    // ...unless what comes after undoes it.
    void end(DocumentWait outcome)
    {
        done = true;
        result.outcome = outcome;
        if (nested) nested->finish();
    }
};

BrowserControl::~BrowserControl()
{
    // A wait in progress ends now; its caller sees that the control is gone.
    for (BrowserControlPrivate::Wait* wait : d_->waits_) wait->end(DocumentWait::Destroyed);
    // Events must not reach a half-destroyed control.
    d_->engine_->setEventSink(nullptr);
    // With its handler unset, Deliver returns at once, so none of these can be called with a
    // sender that is being torn down.
    d_->onBeforeNavigate2 = nullptr;
    d_->onNavigateComplete2 = nullptr;
    d_->onDocumentComplete = nullptr;
    d_->onNavigateError = nullptr;
    d_->onRendererTerminated = nullptr;
    d_->onPageDialog = nullptr;
    // Then, as ever, the waits' list, the browser object and last the engine, with
    // its view, go before the widget and its other children.
}

com::IWebBrowser2* BrowserControl::DefaultInterface() const { return d_->browser_.get(); }
void BrowserControl::setDialogPolicy(const DialogPolicy& policy) { d_->engine_->setDialogPolicy(policy); }
DialogPolicy BrowserControl::dialogPolicy() const { return d_->engine_->dialogPolicy(); }
void BrowserControl::setCallTimeout(std::chrono::milliseconds timeout) { d_->engine_->setCallTimeout(timeout); }
std::chrono::milliseconds BrowserControl::callTimeout() const { return d_->engine_->callTimeout(); }
BrowserEngine& BrowserControl::engine() const { return *d_->engine_; }

// A handler set while the old one is running takes effect from the next event, because Deliver
// runs a copy.
void BrowserControl::setOnBeforeNavigate2(BeforeNavigate2Handler handler)
{
    d_->onBeforeNavigate2 = std::move(handler);
}
void BrowserControl::setOnNavigateComplete2(NavigateComplete2Handler handler)
{
    d_->onNavigateComplete2 = std::move(handler);
}
void BrowserControl::setOnDocumentComplete(DocumentCompleteHandler handler)
{
    d_->onDocumentComplete = std::move(handler);
}
void BrowserControl::setOnNavigateError(NavigateErrorHandler handler) { d_->onNavigateError = std::move(handler); }
void BrowserControl::setOnRendererTerminated(RendererTerminatedHandler handler)
{
    d_->onRendererTerminated = std::move(handler);
}
void BrowserControl::setOnPageDialog(PageDialogHandler handler) { d_->onPageDialog = std::move(handler); }
void BrowserControl::setOnHandlerException(HandlerExceptionHandler handler)
{
    d_->onHandlerException = std::move(handler);
}

namespace {

// d is null once the handler that raised has destroyed the control.
void Report(const BrowserControlPrivate* d)
{
    // Must be called from inside a catch block, since std::current_exception() is null elsewhere.
    // The reporter is copied too, so it may replace itself while it runs.
    if (const BrowserControl::HandlerExceptionHandler report = d ? d->onHandlerException : nullptr) {
        report(std::current_exception());
    } else {
        std::fputs("browser control: an event handler raised an exception\n", stderr);
    }
}

// The handler is called as it was when its event came: a copy, since it may set
// another in its place while it runs.
template <typename F, typename... Args>
void Deliver(const BrowserControlPrivate& d, const F& set, Args&&... args)
{
    // The copy also keeps the callable alive when the handler destroys the control, and with it
    // the member it was copied from.
    const F handler = set;
    if (!handler) return;
    // Taken before the call: if the handler destroys the control and then throws, d refers to a
    // dead object and Report must get null instead.
    const QPointer<BrowserControl> alive(d.q_);
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        Report(alive ? &d : nullptr);
    }
}

// A null variant, or one that holds something other than a string, reads as empty text.
std::u16string Text(const com::VARIANT* v) { return v && v->vt == com::VT_BSTR ? v->bstrVal : std::u16string(); }

}  // namespace

namespace {

struct StatusText {
    std::int32_t code;
    const char* text;
};

// The engine's net errors a person meets most, with what to look at.
constexpr StatusText kNetErrors[] = {
    {-2, "the request failed"},
    {-3, "the request was aborted"},
    {-6, "the file was not found"},
    {-7, "the request timed out"},
    {-10, "access was denied"},
    {-20, "the request was blocked"},
    {-21, "the network changed"},
    {-100, "the connection was closed"},
    {-101, "the connection was reset"},
    {-102, "the connection was refused"},
    {-103, "the connection was aborted"},
    {-104, "the connection failed"},
    {-105, "the host name could not be resolved"},
    {-106, "there is no network connection"},
    {-107, "the secure connection failed"},
    {-109, "the address is unreachable"},
    {-118, "the connection timed out"},
    {-130, "the proxy connection failed"},
    {-137, "the host name could not be resolved"},
    {-200, "the server's certificate does not name this host"},
    {-201, "the server's certificate has expired or is not yet valid"},
    {-202, "the server's certificate is not from a trusted authority"},
    {-300, "the address is not valid"},
    {-301, "the address's scheme is not allowed"},
    {-302, "the address's scheme is unknown"},
    {-310, "there were too many redirects"},
    {-312, "the port is one the browser does not connect to"},
    {-320, "the server's answer was not valid"},
    {-324, "the server closed the connection without an answer"},
};

// A code that is not listed is still reported, by number alone: 418 gives "HTTP 418".
constexpr StatusText kHttpStatuses[] = {
    {400, "Bad Request"},         {401, "Unauthorized"},
    {403, "Forbidden"},           {404, "Not Found"},
    {405, "Method Not Allowed"},  {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},     {410, "Gone"},
    {429, "Too Many Requests"},   {500, "Internal Server Error"},
    {501, "Not Implemented"},     {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"},
};

// Returns null for a code the table lacks; callers then word the message with the bare number.
const char* Find(std::span<const StatusText> table, std::int32_t code)
{
    const auto found = std::ranges::find(table, code, &StatusText::code);
    return found == table.end() ? nullptr : found->text;
}

// An HRESULT has its top bit set and a facility; the engine's net errors are small.
constexpr std::int32_t kSmallestNetError = -999;

// "form.html" or "/tmp/form.html" naming a file that exists, as its file:// address.
std::u16string LocalFileAddress(const std::u16string& url)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
    const QString text = QString::fromStdU16String(url);
    if (text.isEmpty() || scheme.match(text).hasMatch()) return url;
    // Qt's reading of what a person types: with a working folder, a path naming a
    // file there (or anywhere, when absolute) that exists is that file.
    const QUrl typed = QUrl::fromUserInput(text, QDir::currentPath());
    if (!typed.isLocalFile() || !QFileInfo::exists(typed.toLocalFile())) return url;
    return typed.toString(QUrl::FullyEncoded).toStdU16String();
}

}  // namespace

// One number carries three kinds of status, told apart by range: 100 and up is HTTP, -999 to -1 a
// net error, the rest an HRESULT. So 404 gives "HTTP 404 Not Found" and -105 "the host name could
// not be resolved (net error -105)".
std::u16string NavigationErrorText(std::int32_t statusCode)
{
    QString text;
    if (statusCode >= 100) {
        const char* reason = Find(kHttpStatuses, statusCode);
        text = reason ? QStringLiteral("HTTP %1 %2").arg(statusCode).arg(QLatin1String(reason))
                      : QStringLiteral("HTTP %1").arg(statusCode);
    } else if (statusCode < 0 && statusCode >= kSmallestNetError) {
        const char* meaning = Find(kNetErrors, statusCode);
        text = meaning ? QStringLiteral("%1 (net error %2)").arg(QLatin1String(meaning)).arg(statusCode)
                       : QStringLiteral("net error %1").arg(statusCode);
    } else if (statusCode == com::E_INVALIDARG) {
        text = QStringLiteral("the address is not valid (HRESULT 0x80070057)");
    } else if (statusCode == com::E_UNEXPECTED) {
        text = QStringLiteral("waits are nested too deeply (HRESULT 0x8000ffff)");
    } else {
        // The cast to unsigned gives the usual eight hex digits: -2147467259 is shown as
        // 0x80004005. The values 0 to 99 end up here as well.
        text = QStringLiteral("status %1 (HRESULT 0x%2)")
                   .arg(statusCode)
                   .arg(static_cast<std::uint32_t>(statusCode), 8, 16, QLatin1Char('0'));
    }
    return text.toStdU16String();
}

std::u16string DocumentWaitResult::message() const
{
    const QString address = QString::fromStdU16String(url);
    QString text;
    switch (outcome) {
    case DocumentWait::Complete: text = QStringLiteral("The document of %1 is complete.").arg(address); break;
    // Address and reason go in through a single arg() call. With two chained calls, a "%20" in the
    // address would be read as a place marker by the second.
    case DocumentWait::Failed:
        // Only a wait refused before anything started has no address.
        text = address.isEmpty() ? QStringLiteral("The navigation failed: %1.")
                                       .arg(QString::fromStdU16String(NavigationErrorText(statusCode)))
                                 : QStringLiteral("The navigation to %1 failed: %2.")
                                       .arg(address, QString::fromStdU16String(NavigationErrorText(statusCode)));
        break;
    case DocumentWait::Cancelled: text = QStringLiteral("The navigation to %1 was cancelled.").arg(address); break;
    case DocumentWait::CancelledAfterRequest:
        text = QStringLiteral("The navigation to %1 was cancelled after its request had been sent, so the server may "
                              "have acted on it.")
                   .arg(address);
        break;
    case DocumentWait::RendererEnded:
        text = QStringLiteral("The page's renderer ended before its document was complete.");
        break;
    case DocumentWait::TimedOut:
        // Converted to seconds as a fraction, so 1500 ms reads "1.5 s".
        text =
            QStringLiteral("No document was complete within %1 s.").arg(std::chrono::duration<double>(timeout).count());
        break;
    case DocumentWait::Destroyed: text = QStringLiteral("The browser control was destroyed during the wait."); break;
    // Here timeout holds the time allowed for a navigation to begin, which the timer wrote over
    // the wait's full time.
    case DocumentWait::NotStarted:
        text = QStringLiteral("No navigation began within %1 s of the action, so the page stays as it was.")
                   .arg(std::chrono::duration<double>(timeout).count());
        break;
    }
    return text.toStdU16String();
}

bool BrowserControlPrivate::isTop(com::IDispatch* pDisp) const
{
    // Compared by identity, after a cast to the same base so that the two pointers are comparable.
    // Null never matches, even if there is no browser object.
    return pDisp != nullptr && pDisp == static_cast<com::IDispatch*>(browser_.get());
}

DocumentWaitResult BrowserControl::NavigateAndWait(const std::u16string& url, std::chrono::milliseconds timeout)
{
    const std::u16string address = LocalFileAddress(url);
    return d_->waitAfter(
        address,
        [&](BrowserControlPrivate::Wait& wait) {
            const com::HRESULT hr = d_->browser_->Navigate(address, com::VARIANT::Missing(), com::VARIANT::Missing(),
                                                           com::VARIANT::Missing(), com::VARIANT::Missing());
            // A refused call may raise no event at all, so the result is filled in here and the
            // wait ended; otherwise the caller would sit out the whole timeout.
            if (com::Failed(hr)) {
                wait.result.url = address;
                wait.result.statusCode = hr;
                wait.finish(DocumentWait::Failed);
            }
        },
        timeout);
}

// If the action starts no top-frame navigation, this lasts the full timeout and ends as TimedOut.
// The address stays empty until BeforeNavigate2 supplies one.
DocumentWaitResult BrowserControl::WaitForDocumentAfter(const std::function<void()>& action,
                                                        std::chrono::milliseconds timeout)
{
    return d_->waitAfter(
        {}, [&](BrowserControlPrivate::Wait&) { action(); }, timeout);
}

// Gives up early when nothing starts: with a timeout of 30 s and startWithin of 2 s, an action
// that leads nowhere ends after about 2 s as NotStarted. Once a navigation has begun, only the
// full timeout applies.
DocumentWaitResult BrowserControl::WaitForDocumentAfter(const std::function<void()>& action,
                                                        std::chrono::milliseconds timeout,
                                                        std::chrono::milliseconds startWithin)
{
    return d_->waitAfter(
        {},
        [&](BrowserControlPrivate::Wait& wait) {
            action();
            if (wait.done || wait.navigating) return;
            // The engine tells of a navigation once the task that began it has
            // returned, so the time to begin is counted from the action's return.
            QTimer::singleShot(startWithin, wait.nested->context(), [&wait, startWithin] {
                if (wait.navigating || wait.done) return;
                wait.result.timeout = startWithin;
                wait.finish(DocumentWait::NotStarted);
            });
        },
        timeout);
}

// The order matters: check the depth, flush old events, list the wait, run the action, then loop.
// The wait is listed before the action so that events raised during the action itself are caught.
DocumentWaitResult BrowserControlPrivate::waitAfter(const std::u16string& url, const std::function<void(Wait&)>& action,
                                                    std::chrono::milliseconds timeout)
{
    Wait wait;
    wait.result.timeout = timeout;
    // Refused before anything starts: no navigation, no action.
    if (NestedWait::tooDeep()) {
        // The address is empty for a wait around an action. E_UNEXPECTED is the status that
        // NavigationErrorText words as waits nested too deeply.
        wait.result.url = url;
        wait.result.statusCode = com::E_UNEXPECTED;
        wait.result.outcome = DocumentWait::Failed;
        return wait.result;
    }
    NestedWait nested(timeout);
    wait.nested = &nested;
    QPointer<BrowserControl> self(q_);
    // What happened before the wait is not what it waits for.
    engine_->deliverPendingEvents();
    // Delivering events runs handlers, and one may have destroyed the control. This object is then
    // gone as well, and the destructor could not mark the wait because it was not listed yet, so
    // only locals are used.
    if (!self) {
        wait.result.outcome = DocumentWait::Destroyed;
        return wait.result;
    }
    waits_.push_back(&wait);
    // Whichever way this ends, the wait is off the list, if there still is one.
    struct Disarm {
        // While the control lives, so does what it keeps.
        QPointer<BrowserControl>& control;
        BrowserControlPrivate* d;
        Wait* wait;
        ~Disarm()
        {
            // Declared after wait and nested, this runs before either is destroyed, also when the
            // action throws, so the list never keeps a pointer to a dead wait. The control is
            // tested first because d dangles without it.
            if (control) std::erase(d->waits_, wait);
        }
    } disarm{self, this, &wait};

    // A control destroyed in here has ended the wait itself, as Destroyed; a wait
    // the action ended returns at once.
    action(wait);
    (void)nested.run();
    // Takes effect only if the loop returned with no outcome recorded. It touches nothing but the
    // stack, so it holds even when the control is gone.
    wait.finish(DocumentWait::TimedOut);
    return wait.result;
}

void BrowserControlPrivate::BeforeNavigate2(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* Flags,
                                            com::VARIANT* TargetFrameName, com::VARIANT* PostData,
                                            com::VARIANT* Headers, com::VARIANT_BOOL* Cancel)
{
    QPointer<BrowserControl> self(q_);
    // The handler goes first because it may set Cancel, which the waits read below. It may also
    // start and finish a wait of its own, changing waits_, so the list is walked only after it has
    // returned.
    Deliver(*this, onBeforeNavigate2, q_, pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel);
    if (!self || !isTop(pDisp)) return;
    const bool cancelled = Cancel && *Cancel != com::VARIANT_FALSE;
    const bool sent = Flags && Flags->vt == com::VT_I4 && (Flags->lVal & kNavigationRequestSent) != 0;
    for (Wait* wait : waits_) {
        if (wait->done) continue;
        // The latest top-frame navigation replaces the address, so after a page sends the browser
        // elsewhere the result names the newer target.
        wait->result.url = Text(URL);
        if (cancelled) {
            wait->finish(sent ? DocumentWait::CancelledAfterRequest : DocumentWait::Cancelled);
        } else {
            wait->navigating = true;
            // Clears an error left by an earlier navigation, so that the new one is judged on its
            // own.
            wait->result.statusCode = 0;
        }
    }
}

// Passed on only: a wait needs the complete document, not the arrival of the navigation.
void BrowserControlPrivate::NavigateComplete2(com::IDispatch* pDisp, com::VARIANT* URL)
{
    Deliver(*this, onNavigateComplete2, q_, pDisp, URL);
}

void BrowserControlPrivate::DocumentComplete(com::IDispatch* pDisp, com::VARIANT* URL)
{
    QPointer<BrowserControl> self(q_);
    Deliver(*this, onDocumentComplete, q_, pDisp, URL);
    if (!self || !isTop(pDisp)) return;
    for (Wait* wait : waits_) {
        // A document that completes without a navigation seen by this wait belongs to an earlier
        // load and must not satisfy it.
        if (wait->done || !wait->navigating) continue;
        wait->result.url = Text(URL);
        // The failure recorded by NavigateError is settled here: a page answered with 404
        // completes as a document, yet the wait ends as Failed with status 404.
        wait->finish(wait->result.statusCode != 0 ? DocumentWait::Failed : DocumentWait::Complete);
    }
}

// Records the status but does not end a wait; DocumentComplete does that, or a new navigation
// wipes the status first.
void BrowserControlPrivate::NavigateError(com::IDispatch* pDisp, com::VARIANT* URL, com::VARIANT* TargetFrameName,
                                          com::VARIANT* StatusCode, com::VARIANT_BOOL* Cancel)
{
    QPointer<BrowserControl> self(q_);
    Deliver(*this, onNavigateError, q_, pDisp, URL, TargetFrameName, StatusCode, Cancel);
    if (!self || !isTop(pDisp)) return;
    const std::int32_t status = StatusCode && StatusCode->vt == com::VT_I4 ? StatusCode->lVal : -1;
    for (Wait* wait : waits_) {
        // Zero means "no error" to DocumentComplete, so a reported error of 0 is stored as -1, as
        // is one whose code is missing or not an integer.
        if (!wait->done && wait->navigating) wait->result.statusCode = status == 0 ? -1 : status;
    }
}

void BrowserControlPrivate::RendererTerminated()
{
    QPointer<BrowserControl> self(q_);
    Deliver(*this, onRendererTerminated, q_);
    if (!self) return;
    // The document a wait just saw complete is gone with its renderer.
    for (Wait* wait : waits_) wait->end(DocumentWait::RendererEnded);
}

// Does the work of Deliver by hand because the handler's answer has to be returned. No handler,
// like one that throws, gives no answer.
std::optional<DialogAnswer> BrowserControlPrivate::PageDialogOpened(const PageDialog& dialog)
{
    const BrowserControl::PageDialogHandler handler = onPageDialog;
    if (!handler) return std::nullopt;
    const QPointer<BrowserControl> alive(q_);
    try {
        return handler(q_, dialog);
    } catch (...) {
        // A handler that failed has answered nothing; the policy decides.
        Report(alive ? this : nullptr);
        return std::nullopt;
    }
}

}  // namespace browser
