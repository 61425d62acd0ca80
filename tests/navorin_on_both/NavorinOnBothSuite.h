#pragma once

// The TNavorin cases that every backend runs. Each executable instantiates
// NavorinOnBackend with its own backend.

#include "tests/navorin_on_both/PageBackend.h"
#include <navorin/classlib/Classes.h>
#include <navorin/page_automation/Navorin.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace navorin::test {

using classlib::UnicodeString;

class NavorinOnBackend : public ::testing::TestWithParam<BackendFactory> {
protected:
    void SetUp() override { backend_ = GetParam().make(); }

    // Shows the page and makes a TNavorin over the browser showing it.
    [[nodiscard]] bool show(const PageFixture& page)
    {
        if (!backend_->load(page)) return false;
        nav_ = std::make_unique<navorin::TNavorin>(backend_->browser());
        return true;
    }
    navorin::TNavorin& nav() { return *nav_; }
    PageBackend& backend() { return *backend_; }

private:
    std::unique_ptr<PageBackend> backend_;
    std::unique_ptr<navorin::TNavorin> nav_;
};

inline std::string BackendName(const ::testing::TestParamInfo<BackendFactory>& info) { return info.param.name; }

}  // namespace navorin::test
