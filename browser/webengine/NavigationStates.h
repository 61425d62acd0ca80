#pragma once

// The moves a navigation may make between its states, which
// NavigationTracker::setState checks every move against in a checked build.

#include "browser/webengine/NavigationTypes.h"

namespace browser {

// Whether the tracker may move a navigation from one state to the other; a move
// to the same state is none.
bool isAllowedMove(NavigationState from, NavigationState to);
// Ends the program, naming both states, on a move isAllowedMove refuses, in a
// checked build (NAVORIN_CHECK_THREAD); elsewhere it costs nothing.
void checkMove(NavigationState from, NavigationState to);
// True when this build checks every move.
bool navigationMovesChecked();

}  // namespace browser
