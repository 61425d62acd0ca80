#pragma once

#include "tests/double/FakeBrowser.h"
#include <navorin/classlib/Application.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/classlib/OleError.h>
#include <navorin/page_automation/Navorin.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace navorin_test {

using com::ComPtr;
using classlib::UnicodeString;

inline std::vector<UnicodeString> Items(const classlib::TStrings& list)
{
    std::vector<UnicodeString> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}

inline std::string Utf8(const UnicodeString& s) { return fake::Utf8(s); }

// A browser showing a document with an empty body, and a TNavorin over it.
class NavorinTest : public ::testing::Test {
protected:
    std::vector<std::string> Calls() const { return browser->Log().Calls(); }
    const std::vector<std::string>& Entries() const { return browser->Log().Entries(); }
    void ClearLog() { browser->Log().Clear(); }

    ComPtr<fake::FakeBrowser> browser = fake::FakeBrowser::Make();
    ComPtr<fake::FakeDocument> doc = browser->NewDocument();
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

}  // namespace navorin_test
