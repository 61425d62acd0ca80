/*
 * Holds the per-thread count of engine callbacks now running, starting at zero.
 */
#include "browser/webengine/EngineCallback.h"

namespace browser {

thread_local int EngineCallback::depth_ = 0;

}  // namespace browser
