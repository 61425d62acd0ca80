#pragma once

// The recorded sequences, and the variants of each that a loaded machine or
// another engine version could make of it.

#include "browser/webengine/NavigationTrace.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace browser::replay {

using trace::Line;

struct Recording {
    QString name;
    std::vector<Line> lines;
};

inline void PrintTo(const Recording& r, std::ostream* os) { *os << r.name.toStdString(); }

// Every trace under traces/<engine>/, named engine/test.
std::vector<Recording> recordings();
// Orders seen on an engine but not in its recordings, written in their lines.
std::vector<Recording> handWritten();
// The calls of a recording, without the events recorded beside them.
std::vector<Line> inputs(const std::vector<Line>& lines);

struct Variant {
    std::string name;
    std::vector<Line> lines;
    // The line of an earlier navigation replayed after a later one began.
    std::optional<std::size_t> late;
};

// A signal delayed past the next navigation's start, a load end folded into a
// later one, one or two renderer deaths after each line, an announcement sent twice.
std::vector<Variant> variantsOf(const std::vector<Line>& recorded);

}  // namespace browser::replay
