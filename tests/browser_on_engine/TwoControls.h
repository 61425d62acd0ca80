#pragma once

// Two controls, each on a page with a form of its own, for the cases in which a
// handler of one control reaches the other.
#include "tests/support/EngineTest.h"

#include <memory>

namespace navorin::test {

class TwoControls : public EngineTest {
protected:
    TwoControls();
    ~TwoControls() override;
    TwoControls(const TwoControls&) = delete;
    TwoControls& operator=(const TwoControls&) = delete;

    static bool IsTop(browser::BrowserControl& c, com::IDispatch* pDisp);
    static bool Names(const com::VARIANT* url, const char* part);

    std::unique_ptr<QWidget> otherWindow_ = std::make_unique<QWidget>();
    browser::BrowserControl* other_ = nullptr;
    browser::WebEngineBackend* otherBackend_ = nullptr;
};

}  // namespace navorin::test
