#pragma once

// The values the navigation tracker and its trace both speak of: what the engine
// reported, what the tracker asks, waits for and raises, and the states a
// navigation goes through. Neither of them is needed to read these.

#include <QString>
#include <QUrl>

#include <cstdint>

namespace browser {

// Where the top frame's navigation is: each move between them goes through
// NavigationTracker's one writer, and a checked build stops on a move its table
// does not allow (see "How a navigation travels" in docs/ARCHITECTURE.md).
enum class NavigationState : std::uint8_t {
    Idle,                  // no navigation is under way
    Requested,             // asked for; the engine has not reported its load's start
    Started,               // the engine loads it; its document has not come
    Committed,             // its document has come (NavigateComplete2 raised) while the engine loads it
    CommittedBeforeStart,  // its document came while its load, begun again, was not yet reported as started
    Confirming,            // an end came before its document: the page is asked which document it left
    ConfirmingCommitted,   // an end came after its document: the page is asked to confirm it
};

// An event of the control, as the tracker decided it; the backend raises it where
// handlers may call into the page.
struct NavigationEvent {
    enum class Kind {
        // Of a navigation the page or the engine began: raised after the fact, and
        // answered through NavigationTracker::beforeNavigate2Answered.
        BeforeNavigate2,
        NavigateComplete2,
        // NavigateComplete2 unless raised before, NavigateError when errorCode is
        // set, then DocumentComplete; the ready state is 4 for all of them.
        Completed,
        // A subframe's document has loaded: its three events at once.
        FrameLoaded,
        RendererEnded,
    };
    Kind kind = Kind::Completed;
    std::uint64_t navigation = 0;
    QUrl url;  // asked for, shown or committed; the failed address for NavigateError is failedUrl
    QUrl failedUrl;
    QString frameUrl;  // as the frame's document gave it
    int errorCode = 0;
    bool completed2 = false;   // Completed: NavigateComplete2 was raised already
    bool cancellable = false;  // BeforeNavigate2: a cancel can still stop it
};

// How a navigation ended.
enum class NavigationEnd { Completed, Failed, Cancelled, Replaced, RendererEnded };

// A question put to the page; its answer comes back through
// NavigationTracker::answered.
struct DocumentAsk {
    enum class Kind {
        Confirm,  // which document the ended load left
        Loaded,   // which document is shown, once its load event has run
        Alive,    // anything at all: the renderer still answers
    };
    Kind kind = Kind::Confirm;
    std::uint64_t serial = 0;
    std::uint64_t navigation = 0;
};

struct NavigationTimer {
    enum class Kind {
        ConfirmTimeout,      // a Confirm ask went unanswered
        OwnDocumentTimeout,  // the end of an awaited navigation, whatever its document says
        OwnDocumentPoll,     // ask again whether the awaited document has loaded
        BusyRendererGrace,   // the old renderer has had its time to answer an Alive ask
        RendererDeathGrace,  // a renderer sent its end has had its time to report it
    };
    Kind kind = Kind::ConfirmTimeout;
    std::uint64_t navigation = 0;
    std::uint64_t serial = 0;  // the ask it bounds, for ConfirmTimeout and BusyRendererGrace
};

enum class EngineLoad { Started, Succeeded, Failed, Stopped };

}  // namespace browser
