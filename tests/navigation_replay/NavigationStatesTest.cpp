// The tracker's table of state moves: what it allows, and that a move it does
// not allow ends the program naming both states. The replay, built with the same
// check, makes every move the recordings and their variants call for.

#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracker.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace browser {
namespace {

using S = NavigationState;

constexpr std::array kAll{S::Idle,       S::Requested,          S::Started, S::Committed, S::CommittedBeforeStart,
                          S::Confirming, S::ConfirmingCommitted};

bool isCommitted(S s) { return s == S::Committed || s == S::CommittedBeforeStart || s == S::ConfirmingCommitted; }

std::string nameOf(S s) { return trace::name(s); }

// Without the check the replay would pass on any move.
TEST(NavigationStates, TheReplayChecksEveryMove) { EXPECT_TRUE(navigationMovesChecked()); }

TEST(NavigationStates, EachStateHasAName)
{
    for (const S s : kAll) EXPECT_NE(nameOf(s), "?") << static_cast<int>(s);
}

// NavigateComplete2 is raised once: nothing moves a navigation whose document has
// come to a state that would raise it again.
TEST(NavigationStates, NoMoveLeavesTheDocumentUncommitted)
{
    for (const S from : kAll) {
        for (const S to : kAll) {
            if (!isCommitted(from) || isCommitted(to) || to == S::Idle) continue;
            EXPECT_FALSE(isAllowedMove(from, to)) << nameOf(from) << " -> " << nameOf(to);
        }
    }
}

// A navigation begins requested or already started, and any can end, so that a
// new one can take its place at any point.
TEST(NavigationStates, OnlyABeginLeavesIdleAndAnyStateCanEnd)
{
    for (const S s : kAll) {
        if (s == S::Idle) continue;
        EXPECT_EQ(isAllowedMove(S::Idle, s), s == S::Requested || s == S::Started) << nameOf(s);
        EXPECT_TRUE(isAllowedMove(s, S::Idle)) << nameOf(s);
    }
}

TEST(NavigationStatesDeathTest, AForbiddenMoveEndsTheProgramNamingBothStates)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        S from;
        S to;
        const char* said;
    };
    const Row rows[] = {
        {S::Committed, S::Started, "from Committed to Started"},
        {S::Idle, S::Confirming, "from Idle to Confirming"},
        {S::Started, S::Requested, "from Started to Requested"},
        {S::ConfirmingCommitted, S::Confirming, "from ConfirmingCommitted to Confirming"},
    };
    for (const Row& row : rows) {
        EXPECT_DEATH(checkMove(row.from, row.to), row.said);
    }
    // Allowed moves, and staying put, pass.
    checkMove(S::Started, S::Committed);
    checkMove(S::Confirming, S::Confirming);
}

}  // namespace
}  // namespace browser
