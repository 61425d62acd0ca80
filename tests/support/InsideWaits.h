#pragma once

// Makes a call from inside nested waits of the thread, to see what the depth cap
// leaves of it.

#include "browser/control/NestedWait.h"
#include <navorin/com/HResult.h>

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <functional>

namespace navorin::test {

// What call gives when made inside `levels` nested waits of the thread.
inline com::HRESULT InsideWaits(int levels, const std::function<com::HRESULT()>& call)
{
    if (levels == 0) return call();
    com::HRESULT result = com::E_FAIL;
    browser::NestedWait wait(std::chrono::seconds(60));
    QTimer::singleShot(0, wait.context(), [&] {
        result = InsideWaits(levels - 1, call);
        wait.finish();
    });
    EXPECT_EQ(wait.run(), browser::NestedWait::End::Finished);
    return result;
}

}  // namespace navorin::test
