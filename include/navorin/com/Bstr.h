#pragma once

#include <string>

namespace com {

// UTF-16 text. A null BSTR and an empty one are the same value here.
using BSTR = std::u16string;

}  // namespace com
