#include "browser/webengine/NavigationStates.h"

#include "browser/webengine/NavigationTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace browser {

namespace {

#if defined(NAVORIN_CHECK_THREAD) && NAVORIN_CHECK_THREAD
constexpr bool kMovesChecked = true;
#else
constexpr bool kMovesChecked = false;
#endif

using S = NavigationState;

// The moves a navigation may make, as "How a navigation travels" draws them.
struct Move {
    S from;
    S to;
};
constexpr Move kMoves[] = {
    // Begun: by the control, the page, or the engine on its own.
    {S::Idle, S::Requested},
    {S::Idle, S::Started},
    {S::Requested, S::Started},
    {S::Started, S::Committed},
    {S::CommittedBeforeStart, S::Committed},
    // An end seen: the engine's, a download's refusal, the renderer's death, or
    // the document's own load.
    {S::Requested, S::Confirming},
    {S::Started, S::Confirming},
    {S::Committed, S::ConfirmingCommitted},
    {S::CommittedBeforeStart, S::ConfirmingCommitted},
    // The end confirmed was the replaced load's: back to waiting for its own.
    {S::Confirming, S::Started},
    {S::ConfirmingCommitted, S::Committed},
    // Its document came after the replaced load's end.
    {S::Requested, S::CommittedBeforeStart},
    {S::Confirming, S::ConfirmingCommitted},
    // The old renderer died under it: its load begins again.
    {S::Confirming, S::Requested},
    // Completed, cancelled or replaced.
    {S::Requested, S::Idle},
    {S::Started, S::Idle},
    {S::Committed, S::Idle},
    {S::CommittedBeforeStart, S::Idle},
    {S::Confirming, S::Idle},
    {S::ConfirmingCommitted, S::Idle},
};

[[noreturn]] void forbiddenMove(S from, S to)
{
    std::fprintf(stderr, "navorin: a navigation moved from %s to %s, which the tracker's table does not allow.\n",
                 trace::name(from), trace::name(to));
    std::abort();
}

}  // namespace

bool isAllowedMove(NavigationState from, NavigationState to)
{
    if (from == to) return true;
    return std::any_of(std::begin(kMoves), std::end(kMoves),
                       [&](const Move& move) { return move.from == from && move.to == to; });
}

void checkMove(NavigationState from, NavigationState to)
{
    if constexpr (kMovesChecked) {
        if (!isAllowedMove(from, to)) forbiddenMove(from, to);
    }
}

bool navigationMovesChecked() { return kMovesChecked; }

}  // namespace browser
