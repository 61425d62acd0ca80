#include "browser/webengine/NavigationTracker.h"

#include "browser/webengine/NavigationStates.h"
#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracking.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <utility>

namespace browser {

using namespace tracking;
using S = NavigationState;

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

void NavigationTracker::navigate(const QUrl& url, bool cancelled, bool rendererHung, bool byPage)
{
    traced(traceId_, host_, "navigate",
           {{"url", url.toString()}, {"cancel", cancelled}, {"hung", rendererHung}, {"page", byPage}});
    if (cancelled) {
        // A refused load has ended, document or not; a waiter for it must not wait on.
        if (readyState_ < kInteractive) host_.setReadyState(kComplete);
        return;
    }
    begin(url, true, true);
    // Its request was held: nothing of it has reached the engine yet.
    if (byPage) return;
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
    unreported_.clear();
    if (state_ != S::Idle) {
        if (!committed() && !nav_.ownRequest) unreported_.push_back({nav_.url, nav_.documentBefore});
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

void NavigationTracker::requestHeld(const QUrl& url)
{
    traced(traceId_, host_, "held", {{"url", url.toString()}});
    refusedTopUrl_ = url;
}

void NavigationTracker::pageNavigationLost()
{
    traced(traceId_, host_, "lost", {});
    if (!nav_.ownRequest) return;
    const std::uint64_t navigation = nav_.id;
    cancel(navigation);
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
    if (!nav_.ownRequest) unreported_.push_back({nav_.url, nav_.documentBefore});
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
    if (url == nav_.url && host_.engineLoading() && !nav_.ownRequest) {
        // The control's own load of that address is running (its request has been
        // seen): reports are its own. Until then they are the refused one's, which
        // a newer engine may report as loading while the page makes it again.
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
