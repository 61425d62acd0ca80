#pragma once

#include "tests/navigation_replay/ReplayHost.h"

#include <string>
#include <vector>

namespace browser::replay {

// The invariants every sequence keeps, whatever the engine's order: each broken
// one as a sentence naming its navigation.
std::vector<std::string> brokenInvariants(const ReplayHost& host);

}  // namespace browser::replay
