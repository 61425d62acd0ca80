#pragma once

// The host the replay gives a real NavigationTracker: each recorded line becomes
// a call on the tracker, and what the tracker asks is answered as recorded.

#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace browser::replay {

using trace::Line;

// What a handler would have seen, in order: an event, or the ready state moving.
struct Seen {
    enum class What { Event, State };
    What what = What::Event;
    NavigationEvent event;
    std::uint64_t navigation = 0;
    int state = 0;  // the ready state once it was raised
};

// A document the page was told to show in place of the one it showed.
struct Shown {
    QString doc;
    QUrl url;                      // as its announcement gave it; empty when none came
    QUrl before;                   // the address of the document it replaced
    std::uint64_t navigation = 0;  // the one under way, 0 when none was
    std::size_t raisedBefore = 0;  // how many events had been delivered by then
    // The engine was at its address while it was the one shown: not a late
    // announcement of a page the engine had left.
    bool engineThere = false;
    // Announced after the renderer ended and before the control navigated again:
    // only a variant's death makes such an order, which no renderer could send.
    bool afterRendererEnded = false;
};

// The engine, the page and the backend's queue of events, as the recorded lines
// say they were.
class ReplayHost final : public NavigationTracker::Host {
public:
    NavigationTracker tracker{*this};
    // What the handlers of the page's own navigations answer, in order; not
    // cancelled once these run out.
    std::deque<bool> bn2Answers;

    void answerAsRecorded(const std::vector<Line>& lines)
    {
        for (const Line& line : lines) {
            if (line.verb == QStringLiteral("answered-before-navigate")) {
                bn2Answers.push_back(line.flag(QStringLiteral("cancel")));
            }
        }
    }

    bool loading = false;
    QUrl at;
    std::vector<Seen> seen;
    std::vector<QString> delivered;       // as trace lines, to compare with the recording
    std::vector<NavigationEvent> raised;  // the same, as the tracker delivered them
    std::vector<Shown> shown;
    std::vector<std::uint64_t> begun;
    std::map<std::uint64_t, std::vector<NavigationEnd>> ends;
    // What was loaded, and for which navigation.
    std::vector<std::pair<std::uint64_t, QUrl>> loads;
    // Navigations loaded again after their document had come: a form's post sent twice.
    std::set<std::uint64_t> reloadedAfterCommit;
    // The renderer deaths each navigation saw before its document came or its own
    // load ended.
    std::map<std::uint64_t, int> deathsInItsLoad;

    bool engineLoading() const override { return loading; }
    QUrl engineUrl() const override { return at; }
    void setReadyState(int s) override
    {
        Seen change{Seen::What::State, {}, tracker.currentNavigation(), s};
        if (queue_.empty()) {
            apply(change);
        } else {
            queue_.push_back(change);
        }
    }
    void deliver(const NavigationEvent& event) override
    {
        delivered.push_back(trace::describe(event));
        raised.push_back(event);
        if (event.kind == NavigationEvent::Kind::NavigateComplete2) committed_.insert(event.navigation);
        queue_.push_back({Seen::What::Event, event, event.navigation, 0});
    }
    void navigationEnded(std::uint64_t navigation, NavigationEnd how) override { ends[navigation].push_back(how); }
    void load(const QUrl& url) override
    {
        const std::uint64_t n = tracker.currentNavigation();
        loads.emplace_back(n, url);
        if (committed_.contains(n)) reloadedAfterCommit.insert(n);
    }
    void stopLoad() override {}
    bool endRenderer() override { return true; }
    void ask(const DocumentAsk& ask) override { asks_.push_back(ask); }
    void startTimer(const NavigationTimer& timer, std::chrono::milliseconds after) override
    {
        timers_.push_back({timer, clock_ + after.count(), ++order_});
    }
    bool showDocument(const QString& docId) override
    {
        if (std::exchange(shownDoc_, docId) == docId) return false;
        const auto announced = docUrls_.find(docId);
        const QUrl url = announced == docUrls_.end() ? QUrl() : announced->second;
        shown.push_back({docId, url, std::exchange(shownUrl_, url), tracker.currentNavigation(), raised.size(),
                         !url.isEmpty() && url.matches(at, QUrl::StripTrailingSlash | QUrl::RemoveFragment),
                         rendererGone_});
        return true;
    }
    void documentUnknown() override { shownDoc_.clear(); }
    void rendererAnswered() override {}
    void navigationBegun(std::uint64_t navigation) override { begun.push_back(navigation); }
    void documentCommitted() override {}

    bool committed(std::uint64_t navigation) const { return committed_.contains(navigation); }

    // One recorded call; false when the variant left it nothing to answer.
    bool replay(const Line& line)
    {
        if (line.verb.startsWith(QStringLiteral("=>"))) return true;
        loading = line.flag(QStringLiteral("loading"));
        at = QUrl(line.field(QStringLiteral("at")));
        if (!shown.empty() && at.matches(shown.back().url, QUrl::StripTrailingSlash | QUrl::RemoveFragment)) {
            shown.back().engineThere = true;
        }
        const QString& verb = line.verb;
        const QUrl url(line.field(QStringLiteral("url")));
        const QString doc = line.field(QStringLiteral("doc"));
        bool answered = true;
        if (verb == QStringLiteral("navigate")) {
            rendererGone_ = false;
            const bool cancelled = line.flag(QStringLiteral("cancel"));
            const auto before = seen.size();
            tracker.navigate(url, cancelled, line.flag(QStringLiteral("hung")), line.flag(QStringLiteral("page")));
            if (!cancelled) {
                // Raised by the backend itself, before the navigation began.
                NavigationEvent bn2;
                bn2.kind = NavigationEvent::Kind::BeforeNavigate2;
                bn2.navigation = begun.empty() ? 0 : begun.back();
                bn2.url = url;
                seen.insert(seen.begin() + static_cast<std::ptrdiff_t>(before),
                            Seen{Seen::What::Event, bn2, bn2.navigation, tracker.readyState()});
            }
        } else if (verb == QStringLiteral("held")) {
            tracker.requestHeld(url);
        } else if (verb == QStringLiteral("lost")) {
            tracker.pageNavigationLost();
        } else if (verb == QStringLiteral("request")) {
            tracker.navigationRequested(url, line.flag(QStringLiteral("redirect")));
        } else if (verb == QStringLiteral("answered-before-navigate")) {
            // Answered as it was raised (see apply).
        } else if (verb == QStringLiteral("loading")) {
            tracker.engineLoad(*trace::engineLoadNamed(line.field(QStringLiteral("status"))), url,
                               line.number(QStringLiteral("code")));
        } else if (verb == QStringLiteral("document")) {
            pageDoc_ = doc;
            pageDocLoaded_ = false;
            docUrls_[doc] = url;
            tracker.documentCreated(doc, url);
        } else if (verb == QStringLiteral("document-loaded")) {
            if (doc == pageDoc_) pageDocLoaded_ = true;
            tracker.documentLoaded(doc, line.number(QStringLiteral("status")));
        } else if (verb == QStringLiteral("frame-loaded")) {
            tracker.frameLoaded(line.field(QStringLiteral("url")));
        } else if (verb == QStringLiteral("url-changed")) {
            tracker.engineUrlChanged();
        } else if (verb == QStringLiteral("download-refused")) {
            tracker.downloadRefused();
        } else if (verb == QStringLiteral("renderer-ended")) {
            if (const std::uint64_t n = tracker.currentNavigation();
                n != 0 && !committed_.contains(n) && !ownLoadEnded_.contains(n)) {
                ++deathsInItsLoad[n];
            }
            pageDoc_.clear();
            shownDoc_.clear();
            rendererGone_ = true;
            tracker.rendererEnded();
        } else if (verb == QStringLiteral("answered")) {
            const auto kind = trace::askNamed(line.field(QStringLiteral("ask")));
            const auto it =
                std::find_if(asks_.begin(), asks_.end(), [&](const DocumentAsk& a) { return a.kind == kind; });
            answered = it != asks_.end();
            if (answered) {
                const DocumentAsk ask = *it;
                asks_.erase(it);
                tracker.answered(ask, doc, line.flag(QStringLiteral("valid")));
            }
        } else if (verb == QStringLiteral("timer")) {
            const auto kind = trace::timerNamed(line.field(QStringLiteral("kind")));
            const auto it =
                std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.timer.kind == kind; });
            answered = it != timers_.end();
            if (answered) fire(it);
        } else {
            ADD_FAILURE() << "unknown line " << verb.toStdString();
        }
        noteLoad(line);
        settle();
        return answered;
    }

    // What comes after the recording: handlers answer, the page answers as it now
    // stands, every timer runs out and the engine ends the load it was on.
    void windDown()
    {
        loading = false;
        bool engineEnded = false;
        for (int step = 0; step < 1000; ++step) {
            settle();
            if (!asks_.empty()) {
                const DocumentAsk ask = takeFront(asks_);
                const bool loaded = ask.kind != DocumentAsk::Kind::Loaded || pageDocLoaded_;
                tracker.answered(ask, loaded ? pageDoc_ : QString(), true);
            } else if (!timers_.empty()) {
                fire(std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                    return std::tie(a.due, a.order) < std::tie(b.due, b.order);
                }));
            } else if (!engineEnded && tracker.currentNavigation() != 0) {
                engineEnded = true;
                tracker.engineLoad(EngineLoad::Stopped, at, 0);
            } else {
                return;
            }
        }
        ADD_FAILURE() << "the tracker still asks or waits after 1000 steps";
    }

private:
    struct Timer {
        NavigationTimer timer;
        long long due = 0;
        long long order = 0;
    };

    template <typename T>
    static T takeFront(std::deque<T>& items)
    {
        T front = items.front();
        items.pop_front();
        return front;
    }

    // Which address each navigation loads, and whether the engine has ended that load.
    void noteLoad(const Line& line)
    {
        const std::uint64_t n = tracker.currentNavigation();
        if (n == 0) return;
        const QUrl url(line.field(QStringLiteral("url")));
        if (line.verb == QStringLiteral("navigate") || line.verb == QStringLiteral("request")) {
            if (!loadUrls_.contains(n) || line.flag(QStringLiteral("redirect"))) loadUrls_[n] = url;
        } else if (line.verb == QStringLiteral("loading") &&
                   line.field(QStringLiteral("status")) != QStringLiteral("started") && loadUrls_.contains(n) &&
                   url.matches(loadUrls_[n], QUrl::StripTrailingSlash | QUrl::RemoveFragment)) {
            ownLoadEnded_.insert(n);
        }
    }

    void fire(std::vector<Timer>::iterator it)
    {
        const Timer timer = *it;
        timers_.erase(it);
        clock_ = std::max(clock_, timer.due);
        tracker.timerFired(timer.timer);
    }

    void apply(Seen change)
    {
        if (change.what == Seen::What::State) {
            tracker.readyStateReached(change.state);
        } else {
            tracker.raising(change.event);
        }
        change.state = tracker.readyState();
        seen.push_back(change);
        if (change.what == Seen::What::Event && change.event.kind == NavigationEvent::Kind::BeforeNavigate2) {
            // The handler answers inside its event, before the next one is raised;
            // the answer may move the state at once.
            const bool cancelled = !bn2Answers.empty() && bn2Answers.front();
            if (!bn2Answers.empty()) bn2Answers.pop_front();
            tracker.beforeNavigate2Answered(change.event.navigation, cancelled, change.event.cancellable);
            if (tracker.readyState() != change.state) {
                seen.push_back({Seen::What::State, {}, tracker.currentNavigation(), tracker.readyState()});
            }
        }
    }

    void settle()
    {
        while (!queue_.empty()) apply(takeFront(queue_));
    }

    std::set<std::uint64_t> committed_;
    std::map<std::uint64_t, QUrl> loadUrls_;
    std::set<std::uint64_t> ownLoadEnded_;
    std::deque<Seen> queue_;
    std::deque<DocumentAsk> asks_;
    std::vector<Timer> timers_;
    long long clock_ = 0;
    long long order_ = 0;
    QString pageDoc_;
    bool pageDocLoaded_ = false;
    QString shownDoc_;
    QUrl shownUrl_;
    bool rendererGone_ = false;  // ended, and the control has not navigated since
    std::map<QString, QUrl> docUrls_;
};

}  // namespace browser::replay
