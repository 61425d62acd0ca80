#pragma once

#include "tests/double/FakeBrowser.h"
#include "tests/support/StringItems.h"
#include <navorin/classlib/Application.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>
#include <navorin/page_automation/Navorin.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace navorin::test {

using classlib::UnicodeString;

// A browser showing a document with an empty body, and a TNavorin over it.
class NavorinTest : public ::testing::Test {
protected:
    std::vector<std::string> Calls() const { return browser->Log().Calls(); }
    const std::vector<std::string>& Entries() const { return browser->Log().Entries(); }
    void ClearLog() { browser->Log().Clear(); }

    ComPtr<FakeBrowser> browser = FakeBrowser::Make();
    ComPtr<FakeDocument> doc = browser->NewDocument();
    navorin::TNavorin nav{browser.get()};
};

// Installs a message pump for one test and puts back the one it replaced.
class PumpScope {
public:
    explicit PumpScope(classlib::ProcessMessagesHook hook)
        : previous_(classlib::SetProcessMessagesHook(std::move(hook)))
    {
    }
    ~PumpScope() { classlib::SetProcessMessagesHook(std::move(previous_)); }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;

private:
    classlib::ProcessMessagesHook previous_;
};

// Runs f, expecting the COM error; gives it for further checks.
template <typename F>
classlib::EOleSysError ExpectOleError(F&& f)
{
    try {
        f();
    } catch (const classlib::EOleSysError& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what();
        return classlib::EOleSysError({}, com::S_OK);
    }
    ADD_FAILURE() << "nothing raised";
    return classlib::EOleSysError({}, com::S_OK);
}

// Runs f, expecting exactly the base exception type (not a subclass); gives its message.
template <typename F>
UnicodeString BaseExceptionMessage(F&& f)
{
    try {
        f();
    } catch (const classlib::Exception& e) {
        EXPECT_EQ(typeid(e), typeid(classlib::Exception)) << e.what();
        return e.Message();
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

}  // namespace navorin::test
