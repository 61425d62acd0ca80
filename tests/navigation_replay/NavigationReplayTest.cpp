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
}  // namespace browser::replay
