#pragma once

#include "browser/webengine/NavigationTypes.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace browser {

// One top-frame navigation at a time, from its request to its end: which of the
// engine's signals and the page's announcements belong to it, the order of its
// events, its ready state and its restart after a renderer death. It knows
// nothing of the engine: the backend turns each signal into a call here and
// carries out what the host is told. A signal that cannot belong to the current
// navigation belongs to an earlier one and is ignored.
//
// Events are raised after the tracker's call has returned, so no handler runs
// inside it; only stopping a load may bring the engine's report of its end back
// into the tracker at once, and the tracker stops a load last.
class NavigationTracker {
public:
    class Host {
    public:
        // The engine as the signal being handled leaves it.
        virtual bool engineLoading() const = 0;
        virtual QUrl engineUrl() const = 0;
        // In order with the events not yet raised, so that a handler sees the state
        // its own event left: the host calls readyStateReached when its turn comes.
        virtual void setReadyState(int state) = 0;
        virtual void deliver(const NavigationEvent& event) = 0;
        virtual void navigationEnded(std::uint64_t navigation, NavigationEnd how) = 0;
        virtual void load(const QUrl& url) = 0;
        virtual void stopLoad() = 0;
        // Ends the page's renderer, stuck in a script; false when there is none to end.
        virtual bool endRenderer() = 0;
        virtual void ask(const DocumentAsk& ask) = 0;
        virtual void startTimer(const NavigationTimer& timer, std::chrono::milliseconds after) = 0;
        // The page shows docId; true when it was not the document known before.
        virtual bool showDocument(const QString& docId) = 0;
        // The load ended and its document did not say which it is.
        virtual void documentUnknown() = 0;
        virtual void rendererAnswered() = 0;
        // For the profile's end: what may still become a download.
        virtual void navigationBegun(std::uint64_t navigation) = 0;
        virtual void documentCommitted() = 0;

    protected:
        ~Host() = default;
    };

    explicit NavigationTracker(Host& host);

    // The control's own Navigate, its BeforeNavigate2 raised and answered. byPage:
    // a navigation of the page's own, held before its request, which the page
    // makes again once let go (the engine's request for it comes next, and no load
    // of the control's).
    void navigate(const QUrl& url, bool cancelled, bool rendererHung, bool byPage = false);
    // The page's navigation let go was not made again: it ends as cancelled.
    void pageNavigationLost();
    // A page's own navigation was refused to the engine, to be asked first (see
    // HeldNavigations): the engine may still report its start and stop.
    void requestHeld(const QUrl& url);
    // The engine asks whether a top-frame navigation may go on; it always may.
    void navigationRequested(const QUrl& url, bool isRedirect);
    void beforeNavigate2Answered(std::uint64_t navigation, bool cancelled, bool cancellable);
    void engineLoad(EngineLoad status, const QUrl& url, int errorCode);
    void engineUrlChanged();
    void downloadRefused();
    // The page's renderer ended (the backend has checked that it was the page's).
    void rendererEnded();
    // The page's module announced a top document as it was created, or once its
    // load event had run (httpStatus 0 when the engine did not tell the page).
    void documentCreated(const QString& docId, const QUrl& url);
    void documentLoaded(const QString& docId, int httpStatus);
    void frameLoaded(const QString& url);
    // answeredAtAll: any answer came, even one naming no document.
    void answered(const DocumentAsk& ask, const QString& docId, bool answeredAtAll);
    void timerFired(const NavigationTimer& timer);

    // The host raises event now: its handler sees the state it leaves.
    void raising(const NavigationEvent& event);
    // The host has come to a move of the ready state it was given (Host::setReadyState).
    void readyStateReached(int state) { readyState_ = state; }
    // The control's ReadyState, as the events raised so far have left it.
    int readyState() const { return readyState_; }

    // The shown document's own address, which the engine's may lag behind.
    QUrl shownUrl() const;
    // A navigation is under way whose document has not come: a redirect the engine
    // asks about now is its server's (a document's own comes once it is shown).
    bool awaitingDocument() const { return state_ == NavigationState::Requested || state_ == NavigationState::Started; }
    // The navigation under way, 0 when none.
    std::uint64_t currentNavigation() const { return state_ == NavigationState::Idle ? 0 : nav_.id; }

private:
    // The navigation under way, beside its state (state_): facts that allow or
    // forbid no move.
    struct Navigation {
        std::uint64_t id = 0;
        QUrl url;
        // BeforeNavigate2 raised by navigate(); the engine's request for it is ours.
        bool ownRequest = false;
        // The document it committed, as that document named itself.
        QString documentId;
        // The document shown when it began: a load, even of the same address,
        // makes a new one, so this is never its own.
        QString documentBefore;
        // The stuck renderer is being ended; the load starts once it has.
        bool loadAfterDeath = false;
        // Started again after the old renderer ended under it.
        bool restarted = false;
        int errorCode = 0;  // HTTP status or the engine's negative error, 0 when none
        // The address of the navigation before, finished or replaced unfinished. A
        // newer engine may report that load's end as the end of both, or after this
        // one began: such an end counts only if the document it leaves is this one's.
        QUrl superseded;
        bool endOfSuperseded = false;
        // Begun while the engine was still on another load, and no start of its own
        // reported since: the engine may still speak of that load under this one's
        // address.
        bool carriedOn = false;
        // The end last reported was an abort of its own address while carried on:
        // the replaced load's, unless the page before is still shown.
        bool abortWhileCarriedOn = false;
        // The load that carried it on ended while the engine still showed the page
        // before: Qt 6.8 reports no start or end of this one's own load after that.
        bool carrierEnded = false;
        // Loaded by the control at its address (not a page's request, whose method
        // and body a load again would lose).
        bool controlLoad = false;
        // That end was not this one's: its document's announcement, or a last look
        // after a while, ends it.
        bool awaitingOwnDocument = false;
    };

    // The one writer of state_; a checked build stops on a move the table lacks.
    void setState(NavigationState to);
    bool committed() const;
    bool finishing() const;
    // To Confirming, or ConfirmingCommitted once its document has come.
    void confirmEnd();
    // announced: its BeforeNavigate2 has been raised (else its delivery moves the state).
    void begin(const QUrl& url, bool ownRequest, bool announced);
    void postBeforeNavigate2(const QUrl& url, bool cancellable);
    bool cancel(std::uint64_t navigation);
    void loadStarted();
    void loadFinished();
    bool isRefusedLoadReport(EngineLoad status, const QUrl& url);
    bool isAskedForDocument(const QString& docId) const;
    bool isStopOfItsOwn(const QString& docId) const;
    bool reloadAfterUnreportedFailure(const QString& docId);
    void confirmDocument();
    void finish(std::uint64_t navigation, const QString& docId, NavigationEnd how = NavigationEnd::Completed);
    void awaitOwnDocument(std::uint64_t navigation);
    void endAwaited(std::uint64_t navigation, const QString& docId);
    void endStuckRenderer();
    void restartLoad();
    void watchForBusyRenderer();
    DocumentAsk newAsk(DocumentAsk::Kind kind);
    void deliver(const NavigationEvent& event);

    Host& host_;
    // Names this tracker's lines in the trace.
    int traceId_ = 0;
    NavigationState state_ = NavigationState::Idle;
    int readyState_ = 0;
    Navigation nav_;
    std::uint64_t lastNavigationId_ = 0;
    std::uint64_t lastAsk_ = 0;
    // Confirm asks still unanswered, and the navigation each is for.
    std::map<std::uint64_t, std::uint64_t> confirms_;
    std::set<std::uint64_t> unansweredAlive_;
    // A top-frame navigation refused to the engine, whose start and end the
    // engine may still report.
    QUrl refusedTopUrl_;
    // The top document announced last, and the address it gave for itself. A newer
    // engine may end a load while its own address still names the page before.
    QString announcedDocId_;
    QUrl announcedUrl_;
    // The shown document's own address while the engine's lags behind it; empty
    // once the engine's address moves.
    QUrl shownUrl_;
    // The address the last finished navigation asked for.
    QUrl lastFinishedUrl_;
    // Navigations that ended before their document had come, cancelled once their
    // request had gone or replaced by the next: should the engine show one's
    // document all the same, it is reported like any other.
    struct Unreported {
        QUrl url;
        QString documentBefore;
    };
    std::vector<Unreported> unreported_;
    bool showsUnreported(const QString& docId, const QUrl& url);
};

}  // namespace browser
