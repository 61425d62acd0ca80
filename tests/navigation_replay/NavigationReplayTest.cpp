// The navigation tracker, fed what both engines told it during the engine tests'
// navigations (recorded by tools/record-navigation-traces.py), and every variant
// of each sequence that a loaded machine or another engine version could make of
// it: a signal delayed past the next navigation's start, a load end folded into a
// later one, a renderer death at each point, an announcement sent twice.

#include "tests/navigation_replay/Recordings.h"
#include "tests/navigation_replay/ReplayHost.h"
#include "tests/navigation_replay/ReplayInvariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace browser::replay {
namespace {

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

std::string RecordingName(const ::testing::TestParamInfo<Recording>& param)
{
    std::string name;
    for (const QChar c : param.param.name) name += c.isLetterOrNumber() ? char(c.unicode()) : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Recorded, NavigationReplay, ::testing::ValuesIn(recordings()), RecordingName);
INSTANTIATE_TEST_SUITE_P(ByHand, NavigationReplay, ::testing::ValuesIn(handWritten()), RecordingName);

// The page's own navigation, answered late, is replaced by the control's while the
// engine still loads it; the engine reports the abort under the new address, at
// the page before, and tells no end of the new load after it. Only the page can
// say whether that was the new load's own end.
struct AbortWhileCarriedOn {
    const char* name;
    std::vector<const char*> after;
    // The new page loads after the abort: it completes once its document has loaded.
    bool waitsForItsDocument;
};

TEST(NavigationReplayByHand, AnAbortUnderTheNewAddressBeforeItsDocumentEndsItOnlyWhereThePageBeforeStays)
{
    const std::vector<const char*> before = {
        "navigate url=http://h/start cancel=0 hung=0 loading=0 at=",
        "request url=http://h/start redirect=0 loading=1 at=",
        "loading status=started url=http://h/start code=0 loading=1 at=http://h/start",
        "answered ask=alive doc= valid=1 loading=1 at=http://h/start",
        "document doc=d0 url=http://h/start loading=1 at=http://h/start",
        "document-loaded doc=d0 status=0 loading=1 at=http://h/start",
        "loading status=succeeded url=http://h/start code=200 loading=0 at=http://h/start",
        "answered ask=confirm doc=d0 valid=1 loading=0 at=http://h/start",
        "request url=http://h/late redirect=0 loading=1 at=http://h/start",
        "loading status=started url=http://h/late code=0 loading=1 at=http://h/start",
        "navigate url=http://h/next cancel=0 hung=0 loading=1 at=http://h/start",
        "request url=http://h/next redirect=0 loading=1 at=http://h/start",
        "loading status=stopped url=http://h/next code=-3 loading=0 at=http://h/start",
        "answered ask=alive doc= valid=1 loading=0 at=http://h/start",
    };
    const AbortWhileCarriedOn cases[] = {
        {"its document answers the ping before it has loaded",
         {"url-changed loading=0 at=http://h/next", "document doc=d1 url=http://h/next loading=0 at=http://h/next",
          "answered ask=confirm doc=d1 valid=1 loading=0 at=http://h/next",
          "document-loaded doc=d1 status=0 loading=0 at=http://h/next"},
         true},
        {"the ping meets the new page before its module",
         {"url-changed loading=0 at=http://h/next", "answered ask=confirm doc= valid=1 loading=0 at=http://h/next",
          "document doc=d1 url=http://h/next loading=0 at=http://h/next",
          "document-loaded doc=d1 status=0 loading=0 at=http://h/next"},
         true},
        {"the page before answers", {"answered ask=confirm doc=d0 valid=1 loading=0 at=http://h/start"}, false},
        {"it became a refused download",
         {"answered ask=confirm doc=d0 valid=1 loading=0 at=http://h/start",
          "download-refused loading=0 at=http://h/start"},
         false},
    };
    const auto count = [](const std::vector<QString>& delivered, const QString& prefix) {
        return std::count_if(delivered.begin(), delivered.end(),
                             [&](const QString& e) { return e.startsWith(prefix); });
    };
    const QString nextCompleted = QStringLiteral("=>completed url=http://h/next");
    for (const AbortWhileCarriedOn& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayHost host;
        for (const char* text : before) ASSERT_TRUE(host.replay(*trace::parse(QString::fromLatin1(text)))) << text;
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            // Before the new document's load event, nothing has completed it.
            if (c.waitsForItsDocument && i + 1 == c.after.size()) {
                EXPECT_EQ(count(host.delivered, nextCompleted), 0);
            }
            EXPECT_TRUE(host.replay(*trace::parse(QString::fromLatin1(c.after[i])))) << c.after[i];
        }
        if (!c.waitsForItsDocument) {
            // Ended at once, as any stop before the document: the page before stays.
            EXPECT_EQ(host.delivered.back().toStdString(),
                      "=>completed url=http://h/start failed=http://h/next code=0 completed2=0");
        }
        host.windDown();
        const std::vector<QString>& got = host.delivered;
        if (c.waitsForItsDocument) {
            const auto complete2 =
                std::find(got.begin(), got.end(), QStringLiteral("=>navigate-complete url=http://h/next"));
            // Completed after its NavigateComplete2, not in one with it.
            EXPECT_EQ(std::count(complete2 == got.end() ? got.end() : complete2 + 1, got.end(),
                                 nextCompleted + QStringLiteral(" failed=http://h/next code=0 completed2=1")),
                      1);
        } else {
            EXPECT_EQ(count(got, QStringLiteral("=>navigate-complete url=http://h/next")), 0);
        }
        EXPECT_EQ(count(got, QStringLiteral("=>completed")), 2);
        for (const std::string& broken : brokenInvariants(host)) ADD_FAILURE() << broken;
    }
}

// Qt 6.8: the control's navigation is asked for while the engine still loads the
// page before, whose document has already loaded with its HTTP status. The
// engine's one report of both loads ends with that page's 404, under either
// address, while it still shows the page before; the connection refused at the
// new address is then told by its error page alone, or by an end of its own.
struct EndOfTheLoadThatCarriedItOn {
    const char* name;
    std::vector<const char*> after;
    // What ends it, and how often its address was loaded.
    const char* completed;
    long loads;
};

TEST(NavigationReplayByHand, TheEndOfTheLoadThatCarriedItOnIsNeverItsOwn)
{
    const std::vector<const char*> before = {
        "navigate url=http://h/page.html cancel=0 hung=0 loading=0 at=",
        "request url=http://h/page.html redirect=0 loading=1 at=",
        "loading status=started url=http://h/page.html code=0 loading=1 at=",
        "answered ask=alive doc= valid=1 loading=1 at=",
        "url-changed loading=1 at=http://h/page.html",
        "document doc=d0 url=http://h/page.html loading=1 at=http://h/page.html",
        "document-loaded doc=d0 status=200 loading=1 at=http://h/page.html",
        "loading status=succeeded url=http://h/page.html code=200 loading=0 at=http://h/page.html",
        "navigate url=http://h/missing.html cancel=0 hung=0 loading=0 at=http://h/page.html",
        "request url=http://h/missing.html redirect=0 loading=1 at=http://h/page.html",
        "answered ask=alive doc= valid=1 loading=1 at=http://h/page.html",
        "loading status=started url=http://h/missing.html code=0 loading=1 at=http://h/page.html",
        "url-changed loading=1 at=http://h/missing.html",
        "document doc=d1 url=http://h/missing.html loading=1 at=http://h/missing.html",
        "document-loaded doc=d1 status=404 loading=1 at=http://h/missing.html",
        "navigate url=http://r/ cancel=0 hung=0 loading=1 at=http://h/missing.html",
        "request url=http://r/ redirect=0 loading=1 at=http://h/missing.html",
        "answered ask=alive doc= valid=1 loading=0 at=http://h/missing.html",
    };
    // Loaded again after its error page came unreported: the engine tells that load.
    const std::vector<const char*> reloaded = {
        "request url=http://r/ redirect=0 loading=1 at=http://r/",
        "loading status=started url=http://r/ code=0 loading=1 at=http://r/",
        "document doc=e2 url=chrome-error://chromewebdata/ loading=1 at=http://r/",
        "document-loaded doc=e2 status=0 loading=1 at=http://r/",
        "loading status=failed url=http://r/ code=-102 loading=0 at=http://r/",
        "answered ask=confirm doc=e2 valid=1 loading=0 at=http://r/",
    };
    const char* refused = "=>completed url=http://r/ failed=http://r/ code=-102 completed2=0";
    const auto then = [&](std::vector<const char*> lines) {
        lines.insert(lines.end(), reloaded.begin(), reloaded.end());
        return lines;
    };
    const EndOfTheLoadThatCarriedItOn cases[] = {
        {"under the new address, its error page announced after the answer",
         then({"loading status=failed url=http://r/ code=404 loading=0 at=http://h/missing.html",
               "url-changed loading=0 at=http://r/", "answered ask=confirm doc= valid=1 loading=0 at=http://r/",
               "document doc=e1 url=chrome-error://chromewebdata/ loading=0 at=http://r/",
               "document-loaded doc=e1 status=0 loading=0 at=http://r/"}),
         refused, 2},
        {"under the address before",
         then({"loading status=failed url=http://h/missing.html code=404 loading=0 at=http://h/missing.html",
               "url-changed loading=0 at=http://r/", "answered ask=confirm doc= valid=1 loading=0 at=http://r/",
               "document doc=e1 url=chrome-error://chromewebdata/ loading=0 at=http://r/",
               "document-loaded doc=e1 status=0 loading=0 at=http://r/"}),
         refused, 2},
        {"its error page announced before the answer, found when its document is asked for",
         then({"loading status=failed url=http://r/ code=404 loading=0 at=http://h/missing.html",
               "url-changed loading=0 at=http://r/",
               "document doc=e1 url=chrome-error://chromewebdata/ loading=0 at=http://r/",
               "answered ask=confirm doc=e1 valid=1 loading=0 at=http://r/",
               "answered ask=loaded doc=e1 valid=1 loading=0 at=http://r/"}),
         refused, 2},
        {"its own load reported after it: that end ends it",
         {"loading status=failed url=http://r/ code=404 loading=0 at=http://h/missing.html",
          "answered ask=confirm doc=d1 valid=1 loading=0 at=http://h/missing.html",
          "loading status=started url=http://r/ code=0 loading=1 at=http://h/missing.html",
          "url-changed loading=1 at=http://r/",
          "document doc=e1 url=chrome-error://chromewebdata/ loading=1 at=http://r/",
          "loading status=failed url=http://r/ code=-102 loading=0 at=http://r/",
          "answered ask=confirm doc=e1 valid=1 loading=0 at=http://r/"},
         refused,
         1},
        {"its page commits after it and loads",
         {"loading status=failed url=http://r/ code=404 loading=0 at=http://h/missing.html",
          "url-changed loading=0 at=http://r/", "answered ask=confirm doc= valid=1 loading=0 at=http://r/",
          "document doc=d2 url=http://r/ loading=0 at=http://r/",
          "document-loaded doc=d2 status=200 loading=0 at=http://r/",
          "answered ask=loaded doc=d2 valid=1 loading=0 at=http://r/"},
         "=>completed url=http://r/ failed=http://r/ code=0 completed2=1",
         1},
    };
    for (const EndOfTheLoadThatCarriedItOn& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayHost host;
        for (const char* text : before) ASSERT_TRUE(host.replay(*trace::parse(QString::fromLatin1(text)))) << text;
        for (const char* text : c.after) EXPECT_TRUE(host.replay(*trace::parse(QString::fromLatin1(text)))) << text;
        host.windDown();
        std::vector<std::string> ended;
        for (const QString& e : host.delivered) {
            if (e.startsWith(QStringLiteral("=>completed url=http://r/"))) ended.push_back(e.toStdString());
        }
        EXPECT_EQ(ended, std::vector<std::string>{c.completed});
        EXPECT_EQ(std::count_if(host.loads.begin(), host.loads.end(),
                                [](const auto& load) { return load.second == QUrl(QStringLiteral("http://r/")); }),
                  c.loads);
        for (const std::string& broken : brokenInvariants(host)) ADD_FAILURE() << broken;
    }
}

// The recordings are there: without them every case above would pass unseen.
TEST(NavigationRecordings, HoldSequencesOfBothEngines)
{
    std::map<QString, int> perEngine;
    for (const Recording& r : recordings()) ++perEngine[r.name.section(QLatin1Char('/'), 0, 0)];
    EXPECT_GE(perEngine.size(), 2U) << "recorded on one engine only";
}

}  // namespace
}  // namespace browser::replay
