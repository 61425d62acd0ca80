// The tracker's table of state moves: what it allows, and that a move it does
// not allow ends the program naming both states. The replay, built with the same
// check, makes every move the recordings and their variants call for.

#include "browser/webengine/NavigationStates.h"
#include "browser/webengine/NavigationTrace.h"
#include "tests/navigation_replay/ReplayHost.h"
#include "tests/navigation_replay/ReplayInvariants.h"

#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace browser {
namespace {

using S = NavigationState;

constexpr std::array kAll{S::Idle,       S::Requested,          S::Started, S::Committed, S::CommittedBeforeStart,
                          S::Confirming, S::ConfirmingCommitted};

bool isCommitted(S s) { return s == S::Committed || s == S::CommittedBeforeStart || s == S::ConfirmingCommitted; }

std::string nameOf(S s) { return trace::name(s); }

std::optional<S> stateNamed(const QString& text)
{
    for (const S s : kAll) {
        if (text == QLatin1String(trace::name(s))) return s;
    }
    return std::nullopt;
}

// The states a cell of the architecture page's table names: "A", "A, B", or
// "every state but Idle".
std::vector<S> statesIn(const QString& cell, const std::function<void(const QString&)>& unknown)
{
    std::vector<S> states;
    if (cell == QStringLiteral("every state but Idle")) {
        for (const S s : kAll) {
            if (s != S::Idle) states.push_back(s);
        }
        return states;
    }
    for (const QString& name : cell.split(QStringLiteral(", "))) {
        if (const auto s = stateNamed(name.trimmed())) {
            states.push_back(*s);
        } else {
            unknown(name);
        }
    }
    return states;
}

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

// The table drawn in "How a navigation travels" is the one the tracker checks.
TEST(NavigationStates, TheArchitecturePageDrawsTheTableTheTrackerChecks)
{
    QFile page(QStringLiteral(NAVORIN_ARCHITECTURE_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(page.readAll()).split(QLatin1Char('\n'));
    const auto header = lines.indexOf(QStringLiteral("| from | to | when |"));
    ASSERT_GE(header, 0) << "the page has no table of moves";
    std::set<std::pair<S, S>> drawn;
    for (qsizetype i = header + 2; i < lines.size() && lines[i].startsWith(QLatin1Char('|')); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char('|'));
        ASSERT_GE(cells.size(), 4) << lines[i].toStdString();
        const auto unknown = [&](const QString& name) {
            ADD_FAILURE() << "no state is called \"" << name.toStdString() << "\": " << lines[i].toStdString();
        };
        for (const S from : statesIn(cells[1].trimmed(), unknown)) {
            for (const S to : statesIn(cells[2].trimmed(), unknown)) drawn.emplace(from, to);
        }
    }
    for (const S from : kAll) {
        for (const S to : kAll) {
            if (from == to) continue;
            EXPECT_EQ(drawn.contains({from, to}), isAllowedMove(from, to))
                << nameOf(from) << " -> " << nameOf(to)
                << (isAllowedMove(from, to) ? " is allowed but not drawn" : " is drawn but not allowed");
        }
    }
}

QStringList movesLogged;

void keepMoves(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (qstrcmp(context.category, "navorin.navigation") == 0 && text.contains(QStringLiteral(" -> "))) {
        movesLogged.push_back(text.section(QLatin1Char(' '), 1));
    }
}

// No recording reaches CommittedBeforeStart: its document comes after the end of
// the load it replaced, while its load, begun again after the stuck old renderer
// was ended, has not been reported as started. Written by hand, the sequence
// reaches it and leaves it by allowed moves, and the navigation keeps every
// invariant of the replay.
TEST(NavigationStates, ADocumentBeforeTheRestartedLoadsStartIsCommittedOnce)
{
    const char* recorded[] = {
        "navigate url=http://h/a cancel=0 hung=0 loading=0 at=",
        "request url=http://h/a redirect=0 loading=1 at=",
        "loading status=started url=http://h/a code=0 loading=1 at=http://h/a",
        "answered ask=alive doc= valid=1 loading=1 at=http://h/a",
        "document doc=d1 url=http://h/a loading=1 at=http://h/a",
        "loading status=succeeded url=http://h/a code=200 loading=0 at=http://h/a",
        "answered ask=confirm doc=d1 valid=1 loading=0 at=http://h/a",
        // The next navigation; the end of the one before comes after its start.
        "navigate url=http://h/b cancel=0 hung=0 loading=0 at=http://h/a",
        "request url=http://h/b redirect=0 loading=1 at=http://h/a",
        "loading status=started url=http://h/b code=0 loading=1 at=http://h/a",
        "loading status=stopped url=http://h/a code=0 loading=0 at=http://h/a",
        "answered ask=confirm doc=d1 valid=1 loading=0 at=http://h/a",
        // The old renderer never answered: first navigation's grace, then its own.
        "timer kind=busy-renderer-grace loading=0 at=http://h/a",
        "timer kind=busy-renderer-grace loading=0 at=http://h/a",
        "loading status=failed url=http://h/b code=-3 loading=0 at=http://h/a",
        "renderer-ended loading=0 at=http://h/a",
        "document doc=d2 url=http://h/b loading=1 at=http://h/b",
        "loading status=started url=http://h/b code=0 loading=1 at=http://h/b",
        "document-loaded doc=d2 status=200 loading=1 at=http://h/b",
        "loading status=succeeded url=http://h/b code=200 loading=0 at=http://h/b",
    };
    movesLogged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("navorin.navigation.debug=true"));
    const QtMessageHandler before = qInstallMessageHandler(keepMoves);
    replay::ReplayHost host;
    for (const char* text : recorded) host.replay(*trace::parse(QString::fromLatin1(text)));
    host.windDown();
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());

    const QStringList expected{
        QStringLiteral("Confirming -> Requested"), QStringLiteral("Requested -> CommittedBeforeStart"),
        QStringLiteral("CommittedBeforeStart -> Committed"), QStringLiteral("Committed -> ConfirmingCommitted"),
        QStringLiteral("ConfirmingCommitted -> Idle")};
    const auto from = movesLogged.indexOf(expected.front());
    ASSERT_GE(from, 0) << movesLogged.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(movesLogged.mid(from), expected) << movesLogged.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(
        std::count(host.delivered.begin(), host.delivered.end(), QStringLiteral("=>navigate-complete url=http://h/b")),
        1);
    for (const std::string& broken : replay::brokenInvariants(host)) ADD_FAILURE() << broken;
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
