/*
 * Hands out one fixed version string; nothing is computed or allocated.
 */
#include <navorin/Version.h>

namespace navorin {

const char* Version() noexcept { return NAVORIN_VERSION_STRING; }

}  // namespace navorin
