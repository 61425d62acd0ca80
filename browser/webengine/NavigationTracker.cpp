#include "browser/webengine/NavigationTracker.h"

#include "browser/webengine/NavigationStates.h"
#include "browser/webengine/NavigationTrace.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <utility>

namespace browser {

namespace {

constexpr int kLoading = 1;
constexpr int kInteractive = 3;
constexpr int kComplete = 4;

// How often, and how long, a navigation whose end the engine folded into another
// load's asks for its document.
constexpr auto kOwnDocumentPoll = std::chrono::milliseconds(50);
constexpr auto kOwnDocumentTimeout = std::chrono::seconds(10);
// How long a finished load waits for its document to say which it is.
constexpr auto kConfirmTimeout = std::chrono::milliseconds(1000);
// How long a navigation gives the old renderer to answer before it is taken for stuck.
constexpr auto kBusyRendererGrace = std::chrono::milliseconds(800);

bool sameAddress(const QUrl& a, const QUrl& b) { return a.matches(b, QUrl::StripTrailingSlash | QUrl::RemoveFragment); }

// A blank or data page, whose document can come and go before its announcement
// arrives: only the engine's end ends it.
bool isInstant(const QUrl& url)
{
    return url.scheme() == QStringLiteral("about") || url.scheme() == QStringLiteral("data");
}

// The page the engine shows for a load that failed.
bool isErrorPage(const QUrl& url) { return url.scheme() == QStringLiteral("chrome-error"); }

void traced(int tracker, const NavigationTracker::Host& host, const char* verb,
            std::initializer_list<trace::Field> fields)
{
    if (trace::enabled()) trace::input(tracker, host.engineLoading(), host.engineUrl(), verb, fields);
}

using S = NavigationState;

}  // namespace

void NavigationTracker::setState(NavigationState to)
{
    checkMove(state_, to);
    if (to != state_) qCDebug(lcNavigation) << nav_.id << trace::name(state_) << "->" << trace::name(to);
    state_ = to;
}

bool NavigationTracker::committed() const
{
    return state_ == S::Committed || state_ == S::CommittedBeforeStart || state_ == S::ConfirmingCommitted;
}

bool NavigationTracker::finishing() const { return state_ == S::Confirming || state_ == S::ConfirmingCommitted; }

void NavigationTracker::confirmEnd() { setState(committed() ? S::ConfirmingCommitted : S::Confirming); }

NavigationTracker::NavigationTracker(Host& host) : host_(host)
{
    static std::atomic<int> traced{0};
    traceId_ = ++traced;
}

void NavigationTracker::navigate(const QUrl& url, bool cancelled, bool rendererHung)
{
    traced(traceId_, host_, "navigate", {{"url", url.toString()}, {"cancel", cancelled}, {"hung", rendererHung}});
    if (cancelled) {
        // A refused load has ended, document or not; a waiter for it must not wait on.
        if (readyState_ < kInteractive) host_.setReadyState(kComplete);
        return;
    }
    begin(url, true, true);
    nav_.controlLoad = true;
    if (rendererHung) {
        // A call has already waited for this renderer in vain: it would not take
        // the new page either. The load follows its death (rendererEnded).
        nav_.loadAfterDeath = true;
        endStuckRenderer();
        return;
    }
    host_.load(url);
    watchForBusyRenderer();
}

void NavigationTracker::begin(const QUrl& url, bool ownRequest, bool announced)
{
    const QUrl superseded = state_ == S::Idle ? lastFinishedUrl_ : nav_.url;
    if (state_ != S::Idle) {
        host_.navigationEnded(nav_.id, NavigationEnd::Replaced);
        setState(S::Idle);
    }
    nav_ = Navigation{};
    nav_.superseded = superseded;
    nav_.documentBefore = announcedDocId_;
    nav_.id = ++lastNavigationId_;
    host_.navigationBegun(nav_.id);
    nav_.url = url;
    nav_.ownRequest = ownRequest;
    // A load already running in the engine carries this navigation on: the engine
    // announces no new start for it.
    nav_.carriedOn = host_.engineLoading();
    setState(nav_.carriedOn ? S::Started : S::Requested);
    // Otherwise its BeforeNavigate2, still to be delivered, moves the state.
    if (announced) host_.setReadyState(kLoading);
}

void NavigationTracker::navigationRequested(const QUrl& url, bool isRedirect)
{
    traced(traceId_, host_, "request", {{"url", url.toString()}, {"redirect", isRedirect}});
    if (nav_.ownRequest && state_ != S::Idle && !isRedirect) {
        // navigate() has raised BeforeNavigate2 for this one already.
        nav_.ownRequest = false;
        return;
    }
    // The engine waits for the answer inside a task of its own, where no handler could
    // call into a page: the navigation goes on, and its BeforeNavigate2 is raised
    // once the engine is free. A cancel there stops it before its document comes.
    if (isRedirect && state_ != S::Idle) {
        nav_.url = url;
        postBeforeNavigate2(url, true);
        return;
    }
    begin(url, false, false);
    postBeforeNavigate2(url, true);
}

void NavigationTracker::postBeforeNavigate2(const QUrl& url, bool cancellable)
{
    NavigationEvent event;
    event.kind = NavigationEvent::Kind::BeforeNavigate2;
    event.navigation = nav_.id;
    event.url = url;
    event.cancellable = cancellable;
    deliver(event);
}

void NavigationTracker::beforeNavigate2Answered(std::uint64_t navigation, bool cancelled, bool cancellable)
{
    traced(traceId_, host_, "answered-before-navigate", {{"cancel", cancelled}});
    if (cancellable && cancelled && cancel(navigation)) return;
    if (navigation == nav_.id && state_ != S::Idle && !committed()) readyState_ = kLoading;
}

bool NavigationTracker::cancel(std::uint64_t navigation)
{
    // The engine was let go on at once, so that the handler could run where pages
    // answer; until the new document has come, stopping it leaves the old page.
    if (navigation != nav_.id || committed() || state_ == S::Idle || finishing()) {
        trace::note("cancelled too late", navigation);
        return false;
    }
    refusedTopUrl_ = nav_.url;
    host_.navigationEnded(nav_.id, NavigationEnd::Cancelled);
    setState(S::Idle);
    nav_ = Navigation{};
    if (readyState_ < kInteractive) readyState_ = kComplete;
    // Last: the engine may report the stopped load's end from inside this call.
    host_.stopLoad();
    return true;
}

void NavigationTracker::engineLoad(EngineLoad status, const QUrl& url, int errorCode)
{
    traced(traceId_, host_, "loading", {{"status", trace::name(status)}, {"url", url.toString()}, {"code", errorCode}});
    if (isRefusedLoadReport(status, url)) return;
    bool endOfCarrier = false;
    if (status != EngineLoad::Started) {
        // Of the address before. While this navigation's own load has not begun in
        // the engine, any end but one of its own address, or one of the same address
        // as the load before: Qt 6.8 may report the end of a load after the next
        // navigation, or the one after, was asked for.
        const bool ownNotBegun = state_ == S::Requested || state_ == S::CommittedBeforeStart;
        const bool ofItsAddress = sameAddress(url, nav_.url);
        // Qt 6.4 reports the abort of the load a navigation replaced under the new
        // address, before the new one commits, and then no end of the new load at
        // all: an abort of its own address while it is carried on ends it only if
        // the page before is still shown, else it waits for its own document.
        nav_.abortWhileCarriedOn = status == EngineLoad::Stopped && state_ == S::Started && nav_.carriedOn &&
                                   ofItsAddress && !isInstant(nav_.url);
        // Qt 6.8 reports one load from its start to its stop: a navigation asked for
        // while the load it replaced still ran is carried on in that report, which
        // may end, under either address and with the replaced load's status, while
        // the engine still shows the page before. Its own load then fails or commits
        // unreported: the end and its code are the replaced load's.
        endOfCarrier = (status == EngineLoad::Succeeded || status == EngineLoad::Failed) && state_ == S::Started &&
                       nav_.carriedOn && !isInstant(nav_.url) && !host_.engineLoading() &&
                       !sameAddress(host_.engineUrl(), nav_.url);
        if (endOfCarrier) nav_.carrierEnded = true;
        nav_.endOfSuperseded =
            (!nav_.superseded.isEmpty() && sameAddress(url, nav_.superseded) && (!ofItsAddress || ownNotBegun)) ||
            (ownNotBegun && !ofItsAddress) || nav_.abortWhileCarriedOn || endOfCarrier;
    }
    switch (status) {
    case EngineLoad::Started: loadStarted(); break;
    case EngineLoad::Failed:
        if (state_ != S::Idle && !host_.engineLoading() && !endOfCarrier) nav_.errorCode = errorCode;
        loadFinished();
        break;
    case EngineLoad::Succeeded:
    case EngineLoad::Stopped: loadFinished(); break;
    }
}

bool NavigationTracker::isRefusedLoadReport(EngineLoad status, const QUrl& url)
{
    // Newer engines report a refused navigation as started and stopped, after the
    // fact.
    if (refusedTopUrl_.isEmpty() || url != refusedTopUrl_) return false;
    const bool started = status == EngineLoad::Started;
    if (url == nav_.url && host_.engineLoading()) {
        // The control's own load of that address is running: reports are its own.
        if (started) refusedTopUrl_.clear();
        return false;
    }
    if (!started) refusedTopUrl_.clear();
    return true;
}

void NavigationTracker::loadStarted()
{
    if (state_ == S::Requested) {
        setState(S::Started);
    } else if (state_ == S::CommittedBeforeStart) {
        setState(S::Committed);
    } else if (state_ == S::Idle && host_.engineLoading()) {
        // A load the engine began by itself (history, a page's own about:blank):
        // too late to refuse, but reported like any other. It begins Started.
        const QUrl url = host_.engineUrl();
        begin(url, false, false);
        nav_.carriedOn = false;
        postBeforeNavigate2(url, false);
    } else if (state_ == S::Started) {
        nav_.carriedOn = false;
    }
}

void NavigationTracker::loadFinished()
{
    // The engine's load signals come queued: one delivered while the engine is
    // loading again belongs to an earlier load.
    if (state_ == S::Idle || finishing()) return;
    if (host_.engineLoading()) return;
    confirmEnd();
    confirmDocument();
}

void NavigationTracker::engineUrlChanged()
{
    traced(traceId_, host_, "url-changed", {});
    shownUrl_.clear();
}

void NavigationTracker::downloadRefused()
{
    traced(traceId_, host_, "download-refused", {});
    // The page that asked for the download stays, and the navigation that became
    // the download has ended, unless the page has gone on to load something else.
    if (state_ == S::Idle || finishing() || host_.engineLoading()) return;
    confirmEnd();
    confirmDocument();
}

DocumentAsk NavigationTracker::newAsk(DocumentAsk::Kind kind)
{
    DocumentAsk ask;
    ask.kind = kind;
    ask.serial = ++lastAsk_;
    ask.navigation = nav_.id;
    return ask;
}

void NavigationTracker::confirmDocument()
{
    // The document the load ended in is asked for its identity: announcements of
    // documents travel apart from the load signals and may come late, and a ping
    // sent now runs in the document the load committed (or a later one).
    const DocumentAsk ask = newAsk(DocumentAsk::Kind::Confirm);
    confirms_.emplace(ask.serial, ask.navigation);
    host_.ask(ask);
    host_.startTimer({NavigationTimer::Kind::ConfirmTimeout, ask.navigation, ask.serial}, kConfirmTimeout);
}

void NavigationTracker::answered(const DocumentAsk& ask, const QString& docId, bool answeredAtAll)
{
    traced(traceId_, host_, "answered", {{"ask", trace::name(ask.kind)}, {"doc", docId}, {"valid", answeredAtAll}});
    switch (ask.kind) {
    case DocumentAsk::Kind::Confirm:
        if (confirms_.erase(ask.serial) == 0) return;
        // Any answer, even from a document without the module yet, shows a living
        // renderer.
        if (answeredAtAll) host_.rendererAnswered();
        finish(ask.navigation, docId);
        break;
    case DocumentAsk::Kind::Loaded:
        if (ask.navigation != nav_.id || !nav_.awaitingOwnDocument) return;
        if (isAskedForDocument(docId)) {
            endAwaited(ask.navigation, docId);
            return;
        }
        if (reloadAfterUnreportedFailure(docId)) return;
        host_.startTimer({NavigationTimer::Kind::OwnDocumentPoll, ask.navigation, 0}, kOwnDocumentPoll);
        break;
    case DocumentAsk::Kind::Alive: unansweredAlive_.erase(ask.serial); break;
    }
}

void NavigationTracker::timerFired(const NavigationTimer& timer)
{
    traced(traceId_, host_, "timer", {{"kind", trace::name(timer.kind)}});
    const std::uint64_t id = timer.navigation;
    switch (timer.kind) {
    case NavigationTimer::Kind::ConfirmTimeout:
        if (confirms_.erase(timer.serial) == 0) return;
        finish(id, {});
        break;
    case NavigationTimer::Kind::OwnDocumentTimeout:
        if (id == nav_.id && nav_.awaitingOwnDocument) endAwaited(id, {});
        break;
    case NavigationTimer::Kind::OwnDocumentPoll: awaitOwnDocument(id); break;
    case NavigationTimer::Kind::BusyRendererGrace:
        if (unansweredAlive_.erase(timer.serial) == 0) return;
        if (id != nav_.id || committed() || nav_.loadAfterDeath || nav_.restarted || state_ == S::Idle || finishing()) {
            return;
        }
        nav_.loadAfterDeath = true;
        endStuckRenderer();
        break;
    case NavigationTimer::Kind::RendererDeathGrace:
        // Should the engine not report the death, the load is not held for ever.
        if (id == nav_.id && state_ != S::Idle && nav_.loadAfterDeath) restartLoad();
        break;
    }
}

bool NavigationTracker::isStopOfItsOwn(const QString& docId) const
{
    // The page before answered, or no document did, and the engine has not moved
    // to the address asked for: the load stopped before its document (a download,
    // a refusal).
    return nav_.abortWhileCarriedOn && (docId.isEmpty() || docId == nav_.documentBefore) &&
           !sameAddress(host_.engineUrl(), nav_.url);
}

bool NavigationTracker::reloadAfterUnreportedFailure(const QString& docId)
{
    // After the end of the load that carried it on, the engine shows the error page
    // of its address and reports no end, so its failure is told nowhere: loaded
    // again, once, its load is reported like any other. A page's own request is
    // left to its bounded wait.
    if (!nav_.awaitingOwnDocument || !nav_.carrierEnded || !nav_.controlLoad || nav_.restarted || committed() ||
        docId.isEmpty() || docId != announcedDocId_ || !isErrorPage(announcedUrl_) || host_.engineLoading() ||
        !sameAddress(host_.engineUrl(), nav_.url)) {
        return false;
    }
    nav_.awaitingOwnDocument = false;
    trace::note("its failure went unreported; loading it again", nav_.id, docId);
    restartLoad();
    return true;
}

bool NavigationTracker::isAskedForDocument(const QString& docId) const
{
    return !docId.isEmpty() && docId == announcedDocId_ && docId != nav_.documentBefore &&
           sameAddress(announcedUrl_, nav_.url);
}

void NavigationTracker::documentCreated(const QString& docId, const QUrl& url)
{
    traced(traceId_, host_, "document", {{"doc", docId}, {"url", url.toString()}});
    announcedDocId_ = docId;
    announcedUrl_ = url;
    if (state_ == S::Idle) {
        // No navigation is under way: a document the page made itself.
        host_.showDocument(docId);
        return;
    }
    if (reloadAfterUnreportedFailure(docId)) return;
    // Only the document of the page asked for makes the navigation interactive.
    // A blank or data page can be replaced by its like so fast that an
    // announcement of the one before arrives late: those wait for the end.
    const bool instant = isInstant(nav_.url);
    // After the end of the load it replaced, Qt 6.8 may tell no load at all while
    // this one's document comes, even before that end is confirmed: the document
    // is taken all the same.
    const bool afterReplacedEnd = nav_.awaitingOwnDocument || (finishing() && nav_.endOfSuperseded);
    const bool started = state_ == S::Started || state_ == S::Committed || afterReplacedEnd;
    if (instant || !started || !(host_.engineLoading() || afterReplacedEnd) || !sameAddress(url, nav_.url)) return;
    if (!host_.showDocument(docId)) return;
    // A response shown as a document can no longer become a download.
    host_.documentCommitted();
    if (url != host_.engineUrl()) shownUrl_ = url;
    if (!committed()) {
        switch (state_) {
        case S::Requested: setState(S::CommittedBeforeStart); break;
        case S::Confirming: setState(S::ConfirmingCommitted); break;
        default: setState(S::Committed); break;
        }
        nav_.documentId = docId;
        NavigationEvent event;
        event.kind = NavigationEvent::Kind::NavigateComplete2;
        event.navigation = nav_.id;
        event.url = url;
        deliver(event);
    }
}

void NavigationTracker::documentLoaded(const QString& docId, int httpStatus)
{
    traced(traceId_, host_, "document-loaded", {{"doc", docId}, {"status", httpStatus}});
    // The document asked for has run its load event: it is complete, in the control's
    // terms, though the engine goes on laying it out; the engine's own end of this
    // load is absorbed. Anything else (an error page, a document replaced or
    // superseded meanwhile) waits for the engine's end as before, and so does a
    // document whose response status the engine does not tell the page (Qt 6.4's):
    // only the engine's end would say that it was an HTTP error.
    if (httpStatus <= 0 || state_ != S::Committed || nav_.errorCode != 0 || nav_.awaitingOwnDocument ||
        docId != nav_.documentId || !isAskedForDocument(docId)) {
        return;
    }
    if (httpStatus >= 400) nav_.errorCode = httpStatus;
    setState(S::ConfirmingCommitted);
    finish(nav_.id, docId);
}

void NavigationTracker::frameLoaded(const QString& url)
{
    traced(traceId_, host_, "frame-loaded", {{"url", url}});
    NavigationEvent event;
    event.kind = NavigationEvent::Kind::FrameLoaded;
    event.navigation = nav_.id;
    event.frameUrl = url;
    deliver(event);
}

void NavigationTracker::finish(std::uint64_t navigation, const QString& docId, NavigationEnd how)
{
    if (navigation != nav_.id || !finishing()) return;
    trace::note("finish", navigation, docId);
    if (nav_.endOfSuperseded && isStopOfItsOwn(docId)) nav_.endOfSuperseded = false;
    if (nav_.endOfSuperseded) {
        nav_.endOfSuperseded = false;
        nav_.superseded.clear();
        // The replaced load ended: this navigation is still to come, or its document
        // is there but still loading. Either way it ends once its own document has
        // loaded, or with the engine's own end.
        trace::note("the end of the replaced load; waiting for its own document", navigation);
        setState(state_ == S::ConfirmingCommitted ? S::Committed : S::Started);
        nav_.awaitingOwnDocument = true;
        // The engine may report no end of its own for it: then its document is
        // asked until it has loaded, and the wait is bounded all the same.
        host_.startTimer({NavigationTimer::Kind::OwnDocumentTimeout, navigation, 0}, kOwnDocumentTimeout);
        awaitOwnDocument(navigation);
        return;
    }
    if (!docId.isEmpty()) {
        host_.showDocument(docId);
        // The document asked for, while the engine's address still names another
        // (an error page's own address is not the page's).
        if (isAskedForDocument(docId) && announcedUrl_ != host_.engineUrl()) shownUrl_ = announcedUrl_;
    } else {
        host_.documentUnknown();
    }
    const bool doneCommitted = committed();
    setState(S::Idle);
    const Navigation done = std::exchange(nav_, Navigation{});
    lastFinishedUrl_ = done.url;
    const QUrl shown = shownUrl();
    NavigationEvent event;
    event.kind = NavigationEvent::Kind::Completed;
    event.navigation = done.id;
    event.url = shown.isEmpty() ? done.url : shown;
    event.failedUrl = done.url;
    event.errorCode = done.errorCode;
    event.completed2 = doneCommitted;
    if (how == NavigationEnd::Completed && done.errorCode != 0) how = NavigationEnd::Failed;
    host_.navigationEnded(done.id, how);
    deliver(event);
}

void NavigationTracker::awaitOwnDocument(std::uint64_t navigation)
{
    // A load under way in the engine ends with a report of its own.
    if (navigation != nav_.id || !nav_.awaitingOwnDocument || host_.engineLoading()) return;
    host_.ask(newAsk(DocumentAsk::Kind::Loaded));
}

void NavigationTracker::endAwaited(std::uint64_t navigation, const QString& docId)
{
    nav_.awaitingOwnDocument = false;
    confirmEnd();
    finish(navigation, docId);
}

void NavigationTracker::rendererEnded()
{
    traced(traceId_, host_, "renderer-ended", {});
    // The renderer of the page being left ended before the new page committed
    // (it was stuck and ended for it, or it crashed or was killed just before):
    // the navigation goes on in a new renderer, once.
    // So does one finishing on an end that was not its own load's: the end of the
    // load it replaced (Qt 6.8 reports it late, after the kill that replaced it), or
    // any end while its load waits for this death. The ask that end sent goes to the
    // dead renderer, and its answer or timeout is ignored.
    const bool finishingAnother = finishing() && (nav_.endOfSuperseded || nav_.loadAfterDeath);
    const bool inFlight = state_ == S::Requested || state_ == S::Started || finishingAnother;
    if (inFlight && !committed() && !nav_.restarted) {
        if (finishingAnother) {
            nav_.endOfSuperseded = false;
            nav_.superseded.clear();
            setState(S::Requested);
        }
        restartLoad();
        return;
    }
    if (state_ != S::Idle) {
        // It ends here, with no document: nothing is left to wait for.
        confirmEnd();
        nav_.endOfSuperseded = false;
        finish(nav_.id, {}, NavigationEnd::RendererEnded);
    } else {
        host_.setReadyState(kComplete);
    }
    NavigationEvent event;
    event.kind = NavigationEvent::Kind::RendererEnded;
    deliver(event);
}

void NavigationTracker::endStuckRenderer()
{
    if (host_.endRenderer()) {
        host_.startTimer({NavigationTimer::Kind::RendererDeathGrace, nav_.id, 0}, kConfirmTimeout);
        return;
    }
    // Nothing to end: load at once rather than wait for a death that won't come.
    if (nav_.loadAfterDeath) restartLoad();
}

void NavigationTracker::restartLoad()
{
    // The same navigation, started again; its BeforeNavigate2 has been raised.
    trace::note("restart", nav_.id);
    nav_.restarted = true;
    nav_.loadAfterDeath = false;
    nav_.ownRequest = true;
    host_.load(nav_.url);
}

void NavigationTracker::watchForBusyRenderer()
{
    // A renderer stuck in a script takes no new page of its site and never lets
    // the old one go. If it cannot even answer a ping while the new page has not
    // committed, it is ended and the load goes on in a new one.
    const DocumentAsk ask = newAsk(DocumentAsk::Kind::Alive);
    unansweredAlive_.insert(ask.serial);
    host_.ask(ask);
    host_.startTimer({NavigationTimer::Kind::BusyRendererGrace, ask.navigation, ask.serial}, kBusyRendererGrace);
}

void NavigationTracker::deliver(const NavigationEvent& event)
{
    trace::output(traceId_, event);
    host_.deliver(event);
}

void NavigationTracker::raising(const NavigationEvent& event)
{
    if (event.kind == NavigationEvent::Kind::NavigateComplete2) readyState_ = std::max(readyState_, kInteractive);
    if (event.kind == NavigationEvent::Kind::Completed) readyState_ = kComplete;
}

QUrl NavigationTracker::shownUrl() const { return shownUrl_.isEmpty() ? host_.engineUrl() : shownUrl_; }

}  // namespace browser
