#pragma once

// The round trips each TNavorin operation may cost from nothing cached: one per
// collection it walks, one per long text and one per write. The engine test pins
// them exactly and the bridge benchmark prints them beside what it measures.

#include <cstdint>

namespace navorin::test::budget {

inline constexpr std::uint64_t kWebFormNames = 1;
inline constexpr std::uint64_t kWebFormGet = 1;
inline constexpr std::uint64_t kWebFormFields = 1;
// Form 0 is taken by its position, as WebFormGet takes any form, and its fields come with it.
inline constexpr std::uint64_t kWebFormFieldsOfFormZero = 1;
inline constexpr std::uint64_t kWebFormFieldValue = 2;
inline constexpr std::uint64_t kWebFormSetFieldValue = 3;
inline constexpr std::uint64_t kWebLinks = 1;
inline constexpr std::uint64_t kWebHTMLCode = 1;
inline constexpr std::uint64_t kWebContent = 1;
inline constexpr std::uint64_t kWebAddHTML = 1;
inline constexpr std::uint64_t kWebSaveAsHTML = 1;

}  // namespace navorin::test::budget
