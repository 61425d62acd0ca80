// The navigation tracker, fed what both engines told it during the engine tests'
// navigations (recorded by tools/record-navigation-traces.py), and every variant
// of each sequence that a loaded machine or another engine version could make of
// it: a signal delayed past the next navigation's start, a load end folded into a
// later one, a renderer death at each point, an announcement sent twice.

#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace browser {
namespace {

using trace::Line;

// What a handler would have seen, in order: an event, or the ready state moving.
struct Seen {
    enum class What { Event, State };
    What what = What::Event;
    NavigationEvent event;
    std::uint64_t navigation = 0;
    int state = 0;  // the ready state once it was raised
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
    std::vector<QString> delivered;  // as trace lines, to compare with the recording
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
    bool showDocument(const QString& docId) override { return std::exchange(shownDoc_, docId) != docId; }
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
        const QString& verb = line.verb;
        const QUrl url(line.field(QStringLiteral("url")));
        const QString doc = line.field(QStringLiteral("doc"));
        bool answered = true;
        if (verb == QStringLiteral("navigate")) {
            const bool cancelled = line.flag(QStringLiteral("cancel"));
            const auto before = seen.size();
            tracker.navigate(url, cancelled, line.flag(QStringLiteral("hung")));
            if (!cancelled) {
                // Raised by the backend itself, before the navigation began.
                NavigationEvent bn2;
                bn2.kind = NavigationEvent::Kind::BeforeNavigate2;
                bn2.navigation = begun.empty() ? 0 : begun.back();
                bn2.url = url;
                seen.insert(seen.begin() + static_cast<std::ptrdiff_t>(before),
                            Seen{Seen::What::Event, bn2, bn2.navigation, tracker.readyState()});
            }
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
};

using Fail = std::function<void(const std::string&)>;

// What one navigation raised, walked in order: its events once and in order, and
// a ready state that never goes back. Returns how many completions it raised.
int checkEvents(const ReplayHost& host, std::uint64_t n, const Fail& fail)
{
    int completed = 0;
    int complete2 = 0;
    int lastState = 0;
    for (const Seen& s : host.seen) {
        if (s.navigation != n) continue;
        // What BeforeNavigate2's handler sees is the state of the navigation before.
        const bool before = s.what == Seen::What::Event && s.event.kind == NavigationEvent::Kind::BeforeNavigate2;
        if (!before && s.state < lastState) {
            fail("the ready state went back from " + std::to_string(lastState) + " to " + std::to_string(s.state));
        }
        if (!before) lastState = std::max(lastState, s.state);
        if (s.what != Seen::What::Event) continue;
        if (completed > 0) fail("an event after its DocumentComplete");
        if (before && complete2 > 0) fail("BeforeNavigate2 after NavigateComplete2");
        if (s.event.kind == NavigationEvent::Kind::NavigateComplete2) ++complete2;
        if (s.event.kind == NavigationEvent::Kind::Completed) {
            ++completed;
            if (s.event.completed2 != (complete2 > 0)) fail("the completion misreports NavigateComplete2");
            if (!s.event.completed2) ++complete2;
        }
    }
    if (complete2 > 1) fail("NavigateComplete2 raised " + std::to_string(complete2) + " times");
    return completed;
}

// How it ended: once, with DocumentComplete unless it was cancelled or replaced.
void checkEnd(const ReplayHost& host, std::uint64_t n, int completed, const Fail& fail)
{
    const auto ends = host.ends.find(n);
    if (ends == host.ends.end()) {
        fail("it never ended");
        return;
    }
    if (ends->second.size() != 1) fail("it ended " + std::to_string(ends->second.size()) + " times");
    const NavigationEnd how = ends->second.front();
    const bool raisesCompletion = how != NavigationEnd::Cancelled && how != NavigationEnd::Replaced;
    if (completed != (raisesCompletion ? 1 : 0)) {
        fail("DocumentComplete raised " + std::to_string(completed) + " times for an end of kind " +
             std::to_string(static_cast<int>(how)));
    }
}

// The invariants every sequence keeps, whatever the engine's order.
std::vector<std::string> brokenInvariants(const ReplayHost& host)
{
    std::vector<std::string> broken;
    for (const std::uint64_t n : host.begun) {
        const Fail fail = [&](const std::string& what) {
            broken.push_back("navigation " + std::to_string(n) + ": " + what);
        };
        const int completed = checkEvents(host, n, fail);
        // Loaded, and once more at most after its renderer ended under it.
        const auto loads =
            std::count_if(host.loads.begin(), host.loads.end(), [n](const auto& load) { return load.first == n; });
        if (loads > 2) fail("loaded " + std::to_string(loads) + " times");
        if (host.reloadedAfterCommit.contains(n)) fail("loaded again after its document had come");
        // A renderer that ends once under its first load, before its document, is
        // replaced: the load starts again in a new one.
        const auto ends = host.ends.find(n);
        const auto deaths = host.deathsInItsLoad.find(n);
        if (ends != host.ends.end() && ends->second.back() == NavigationEnd::RendererEnded && !host.committed(n) &&
            loads < 2 && deaths != host.deathsInItsLoad.end() && deaths->second == 1) {
            fail("one renderer death in its load ended it instead of starting it again");
        }
        checkEnd(host, n, completed, fail);
    }
    return broken;
}

struct Recording {
    QString name;
    std::vector<Line> lines;
};

void PrintTo(const Recording& r, std::ostream* os) { *os << r.name.toStdString(); }

std::vector<Recording> recordings()
{
    std::vector<Recording> all;
    const QDir root(QStringLiteral(NAVORIN_NAVIGATION_TRACES));
    for (const QString& engine : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(root.filePath(engine));
        for (const QString& file : dir.entryList({QStringLiteral("*.trace")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
            Recording r{engine + QLatin1Char('/') + QFileInfo(file).completeBaseName(), {}};
            QTextStream in(&f);
            while (!in.atEnd()) {
                if (auto line = trace::parse(in.readLine())) r.lines.push_back(*line);
            }
            all.push_back(std::move(r));
        }
    }
    return all;
}

bool isStart(const Line& line)
{
    return (line.verb == QStringLiteral("navigate") && !line.flag(QStringLiteral("cancel"))) ||
           (line.verb == QStringLiteral("request") && !line.flag(QStringLiteral("redirect")));
}

bool isSignal(const Line& line)
{
    static const QStringList verbs{QStringLiteral("loading"), QStringLiteral("document"),
                                   QStringLiteral("document-loaded"), QStringLiteral("answered")};
    return verbs.contains(line.verb);
}

bool isLoadEnd(const Line& line)
{
    return line.verb == QStringLiteral("loading") && line.field(QStringLiteral("status")) != QStringLiteral("started");
}

std::vector<Line> inputs(const std::vector<Line>& lines)
{
    std::vector<Line> in;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(in),
                 [](const Line& l) { return !l.verb.startsWith(QStringLiteral("=>")); });
    return in;
}

class NavigationReplay : public ::testing::TestWithParam<Recording> {};

// Replayed as recorded, the tracker delivers exactly what it delivered on the engine.
TEST_P(NavigationReplay, DeliversWhatItDeliveredOnTheEngine)
{
    ReplayHost host;
    host.answerAsRecorded(GetParam().lines);
    std::vector<QString> expected;
    for (const Line& line : GetParam().lines) {
        if (line.verb.startsWith(QStringLiteral("=>"))) expected.push_back(trace::format(line));
        EXPECT_TRUE(host.replay(line)) << "nothing to answer for " << trace::format(line).toStdString();
    }
    std::vector<QString> got;
    for (const QString& event : host.delivered) got.push_back(trace::format(*trace::parse(event)));
    got.resize(std::min(got.size(), expected.size()));
    ASSERT_EQ(got.size(), expected.size()) << "fewer events than on the engine";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].toStdString(), expected[i].toStdString()) << "event " << i;
    }
    host.windDown();
    for (const std::string& broken : brokenInvariants(host)) ADD_FAILURE() << broken;
}

struct Variant {
    std::string name;
    std::vector<Line> lines;
    // The line of an earlier navigation replayed after a later one began.
    std::optional<std::size_t> late;
};

// How far into the next navigation a late signal is replayed: far enough to reach
// its document and its load's end.
constexpr std::size_t kLatePoints = 12;

std::vector<Variant> variantsOf(const std::vector<Line>& recorded)
{
    const std::vector<Line> lines = inputs(recorded);
    std::vector<Variant> variants;
    const auto withState = [](Line line, const Line& from) {
        line.fields[QStringLiteral("loading")] = from.field(QStringLiteral("loading"));
        line.fields[QStringLiteral("at")] = from.field(QStringLiteral("at"));
        return line;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = " of line " + std::to_string(i + 1) + " (" + lines[i].verb.toStdString() + ")";
        // Delayed past the next navigation's start, to each of its next points,
        // arriving in the state the engine is in by then. The page answers in the
        // order it was asked, so an answer never passes the next answer of its kind.
        if (isSignal(lines[i])) {
            const auto after = lines.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            const auto j = static_cast<std::size_t>(std::find_if(after, lines.end(), isStart) - lines.begin());
            std::size_t end = std::min(j + kLatePoints, lines.size());
            if (lines[i].verb == QStringLiteral("answered")) {
                const QString ask = lines[i].field(QStringLiteral("ask"));
                const auto nextAnswer = std::find_if(after, lines.end(), [&](const Line& l) {
                    return l.verb == QStringLiteral("answered") && l.field(QStringLiteral("ask")) == ask;
                });
                end = std::min(end, static_cast<std::size_t>(nextAnswer - lines.begin()));
            }
            for (std::size_t to = j; to < end; ++to) {
                Variant v{"delay" + where + " past line " + std::to_string(to + 1), {}, {}};
                for (std::size_t k = 0; k < lines.size(); ++k) {
                    if (k != i) v.lines.push_back(lines[k]);
                    if (k == to) {
                        v.late = v.lines.size();
                        v.lines.push_back(withState(lines[i], lines[std::min(to + 1, lines.size() - 1)]));
                    }
                }
                variants.push_back(std::move(v));
            }
        }
        // A load's end that the engine folded into a later one's.
        if (isLoadEnd(lines[i]) &&
            std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end(), isLoadEnd)) {
            Variant v{"fold" + where, lines, {}};
            v.lines.erase(v.lines.begin() + static_cast<std::ptrdiff_t>(i));
            variants.push_back(std::move(v));
        }
        // The renderer ends right after this line, and its successor as well.
        for (const int deaths : {1, 2}) {
            Variant v{std::to_string(deaths) + " renderer death(s) after line " + std::to_string(i + 1), lines, {}};
            Line death;
            death.verb = QStringLiteral("renderer-ended");
            v.lines.insert(v.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, static_cast<std::size_t>(deaths),
                           withState(death, lines[i]));
            variants.push_back(std::move(v));
        }
        // The page's module announced it twice.
        if (lines[i].verb == QStringLiteral("document") || lines[i].verb == QStringLiteral("document-loaded")) {
            Variant v{"duplicate" + where, lines, {}};
            v.lines.insert(v.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines[i]);
            variants.push_back(std::move(v));
        }
    }
    return variants;
}

TEST_P(NavigationReplay, EveryVariantKeepsTheInvariants)
{
    const std::vector<Variant> variants = variantsOf(GetParam().lines);
    ASSERT_FALSE(variants.empty());
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        ReplayHost host;
        host.answerAsRecorded(variant.lines);
        for (std::size_t i = 0; i < variant.lines.size(); ++i) {
            if (variant.late && *variant.late == i) {
                // A signal of an earlier navigation never completes, fails or restarts this one.
                const std::uint64_t current = host.tracker.currentNavigation();
                const auto seenBefore = host.seen.size();
                const auto loadsBefore = host.loads.size();
                host.replay(variant.lines[i]);
                if (current == 0) continue;
                for (auto s = host.seen.begin() + static_cast<std::ptrdiff_t>(seenBefore); s != host.seen.end(); ++s) {
                    EXPECT_FALSE(s->what == Seen::What::Event && s->navigation == current &&
                                 s->event.kind == NavigationEvent::Kind::Completed)
                        << "a late signal completed the navigation after its own: "
                        << trace::format(variant.lines[i]).toStdString();
                }
                EXPECT_EQ(host.loads.size(), loadsBefore)
                    << "a late signal restarted a later navigation: " << trace::format(variant.lines[i]).toStdString();
                continue;
            }
            host.replay(variant.lines[i]);
        }
        host.windDown();
        for (const std::string& broken : brokenInvariants(host)) ADD_FAILURE() << broken;
    }
}

INSTANTIATE_TEST_SUITE_P(Recorded, NavigationReplay, ::testing::ValuesIn(recordings()),
                         [](const ::testing::TestParamInfo<Recording>& param) {
                             std::string name;
                             for (const QChar c : param.param.name)
                                 name += c.isLetterOrNumber() ? char(c.unicode()) : '_';
                             return name;
                         });

// The recordings are there: without them every case above would pass unseen.
TEST(NavigationRecordings, HoldSequencesOfBothEngines)
{
    std::map<QString, int> perEngine;
    for (const Recording& r : recordings()) ++perEngine[r.name.section(QLatin1Char('/'), 0, 0)];
    EXPECT_GE(perEngine.size(), 2U) << "recorded on one engine only";
}

}  // namespace
}  // namespace browser
