// What the page says to the tracker: the documents it announces and loads, and
// its answers to the tracker's asks of which document it shows.
#include "browser/webengine/NavigationStates.h"
#include "browser/webengine/NavigationTracker.h"
#include "browser/webengine/NavigationTracking.h"

#include <algorithm>

namespace browser {

using namespace tracking;
using S = NavigationState;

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
    if (state_ == S::Idle && showsUnreported(docId, url)) {
        // Taken on below as the navigation it is.
    } else if (state_ == S::Idle) {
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

bool NavigationTracker::showsUnreported(const QString& docId, const QUrl& url)
{
    // The engine had gone on to it by the time it ended (its request had been sent,
    // or its document was on its way): the engine shows its document, so it is
    // reported, its events in order, and ends once its document has loaded (its
    // load was stopped, and the engine may tell no end). An announcement of an
    // address the engine has left is an old one's.
    if (!sameAddress(host_.engineUrl(), url)) return false;
    const auto it = std::find_if(unreported_.begin(), unreported_.end(), [&](const Unreported& u) {
        return docId != u.documentBefore && sameAddress(url, u.url);
    });
    if (it == unreported_.end()) return false;
    const Unreported was = *it;
    trace::note("a document of a navigation ended before it came is shown all the same", lastNavigationId_ + 1, docId);
    begin(was.url, false, true);
    nav_.documentBefore = was.documentBefore;
    nav_.carriedOn = false;
    if (state_ == S::Requested) setState(S::Started);
    nav_.awaitingOwnDocument = true;
    host_.startTimer({NavigationTimer::Kind::OwnDocumentTimeout, nav_.id, 0}, kOwnDocumentTimeout);
    awaitOwnDocument(nav_.id);
    return true;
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

}  // namespace browser
