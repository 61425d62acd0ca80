#pragma once

// A string list's items, for comparing with a vector in an assertion.

#include <navorin/classlib/Classes.h>

#include <vector>

namespace navorin::test {

inline std::vector<classlib::UnicodeString> Items(const classlib::TStrings& list)
{
    std::vector<classlib::UnicodeString> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}

}  // namespace navorin::test
