#pragma once

/// @file
/// The boundary's string type.

#include <string>

/// The COM-style boundary: status codes, counted interfaces, late binding and the
/// values that cross between TNavorin and the browser, with no Qt in it.
namespace com {

/// UTF-16 text. A null BSTR and an empty one are the same value here.
using BSTR = std::u16string;

}  // namespace com
