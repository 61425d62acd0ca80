// A call into the real control from a thread other than the one that made it ends
// the program at once, naming the call, whichever object it is made on; from the
// owner thread the same calls answer as usual.
#include "browser/webengine/ThreadCheck.h"
#include "tests/support/EngineTest.h"

#include <navorin/mshtml/HtmlDocument.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace navorin::test {
namespace {

// Declared ahead because ThreadCase names the fixture in prepare, while the fixture needs
// ThreadCase as its parameter type.
class BrowserThread;

// The object a call is made on is fetched first, on the owner thread; only the
// call itself is made on the other.
using Call = std::function<com::HRESULT()>;

// One row of the table. prepare runs on the owner thread and returns a closure holding its own
// reference to the object, so the same call can be made first there and then on another thread.
struct ThreadCase {
    const char* call;  // as the abort names it
    std::function<Call(BrowserThread&)> prepare;
    bool succeeds;  // from the owner thread
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is reported by its call
// and not as raw bytes.
void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.call; }

// The helpers are public because the lambdas in the table, which are not members, call them on the
// fixture.
class BrowserThread : public EngineTest, public ::testing::WithParamInterface<ThreadCase> {
public:
    void SetUp() override
    {
        // Without the check there is no abort to expect, so the cases are skipped before a page is
        // loaded.
        if (!browser::kThreadChecked) {
            GTEST_SKIP() << "the thread check is compiled out (NAVORIN_CHECK_THREAD is not 1)";
        }
        // In this style the death test starts the test program afresh and runs the case from its
        // beginning in the child, including this SetUp, instead of only forking a process that
        // already has threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(loadPage("/thread.html", "<html><body><p>text</p></body></html>"));
    }

    com::ComPtr<com::IWebBrowser2> web() { return com::ComPtr<com::IWebBrowser2>(browser()); }
    com::ComPtr<com::IHTMLElement> bodyOf() { return body(); }
    // Null if there is no body or it lacks the interface. The prepared calls do not check for
    // null, so the test asserts on this before using them.
    com::ComPtr<com::IHTMLBodyElement> bodyElement()
    {
        com::ComPtr<com::IHTMLBodyElement> b;
        if (const auto element = body()) static_cast<void>(element.As(&b));
        return b;
    }
    com::ComPtr<com::IHTMLTxtRange> range()
    {
        com::ComPtr<com::IHTMLTxtRange> r;
        if (const auto b = bodyElement()) static_cast<void>(b->createTextRange(&r));
        return r;
    }
};

const ThreadCase kCases[] = {
    {"IWebBrowser2::get_ReadyState",
     [](BrowserThread& t) -> Call {
         return [w = t.web()] {
             com::READYSTATE state{};
             return w->get_ReadyState(&state);
         };
     },
     true},
    {"IWebBrowser2::get_Document",
     [](BrowserThread& t) -> Call {
         return [w = t.web()] {
             com::ComPtr<com::IDispatch> document;
             return w->get_Document(&document);
         };
     },
     true},
    {"IWebBrowser2::get_LocationURL",
     [](BrowserThread& t) -> Call {
         return [w = t.web()] {
             com::BSTR url;
             return w->get_LocationURL(&url);
         };
     },
     true},
    {"IWebBrowser2::Invoke",
     [](BrowserThread& t) -> Call {
         return [w = t.web()] {
             com::VARIANT result;
             // The result code is kept in hr so that the variant can be cleared before returning.
             const auto hr = w->Invoke(com::DISPID_READYSTATE, com::DISPATCH_PROPERTYGET, &result, nullptr);
             com::VariantClear(&result);
             return hr;
         };
     },
     true},
    {"IWebBrowser2::ExecWB",
     [](BrowserThread& t) -> Call {
         // A command the control does not know: refused, never a dialog.
         return [w = t.web()] {
             return w->ExecWB(static_cast<com::OLECMDID>(99), com::OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
         };
     },
     false},
    {"IWebBrowser2::Navigate",
     [](BrowserThread& t) -> Call {
         return [w = t.web()] {
             return w->Navigate(u"about:blank", com::VARIANT::Missing(), com::VARIANT::Missing(),
                                com::VARIANT::Missing(), com::VARIANT::Missing());
         };
     },
     true},
    {"PageBridge::call",
     [](BrowserThread& t) -> Call {
         // The call made is get_innerHTML, but the abort is expected to name PageBridge::call, the
         // path the read goes through.
         return [b = t.bodyOf()] {
             com::BSTR html;
             return b->get_innerHTML(&html);
         };
     },
     true},
    {"IDispatch::Invoke",
     [](BrowserThread& t) -> Call {
         return [b = t.bodyOf()] {
             com::VARIANT result;
             // Expected to fail even on the owner thread. On another thread it must still abort
             // and not merely return that failure.
             return b->Invoke(1, com::DISPATCH_PROPERTYGET, &result, nullptr);
         };
     },
     false},
    {"IHTMLBodyElement::createTextRange",
     [](BrowserThread& t) -> Call {
         return [b = t.bodyElement()] {
             com::ComPtr<com::IHTMLTxtRange> r;
             return b->createTextRange(&r);
         };
     },
     true},
    {"IHTMLTxtRange::collapse",
     [](BrowserThread& t) -> Call { return [r = t.range()] { return r->collapse(com::VARIANT_FALSE); }; }, true},
};

TEST_P(BrowserThread, ACallAnswersOnItsOwnThreadAndAbortsNamingItselfOnAnother)
{
    const ThreadCase& c = GetParam();
    ASSERT_TRUE(bodyOf() && bodyElement() && range());
    const Call call = c.prepare(*this);
    // The owner thread goes first: once the closure has answered as expected here, the thread is
    // the only thing that differs in the death test.
    EXPECT_EQ(com::Succeeded(call()), c.succeeds) << lastError();
    // The abort happens in a child process, so this one lives on to run the remaining cases. For
    // the first row the output must match "navorin: IWebBrowser2::get_ReadyState was called from
    // another thread".
    EXPECT_DEATH(std::thread([&] { static_cast<void>(call()); }).join(),
                 std::string("navorin: ") + c.call + " was called from another thread");
}

INSTANTIATE_TEST_SUITE_P(Calls, BrowserThread, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ThreadCase>& p) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so IWebBrowser2::get_ReadyState becomes
                             // IWebBrowser2get_ReadyState. The results must stay distinct across
                             // the table.
                             std::string name = p.param.call;
                             std::erase_if(name, [](char ch) { return ch == ':'; });
                             return name;
                         });

// A plain test on the parameterised fixture: it runs once and has no parameter, so GetParam() must
// not be called here.
TEST_F(BrowserThread, OnItsOwnThreadTheControlAnswersWhatThePageHolds)
{
    com::READYSTATE state{};
    ASSERT_EQ(browser()->get_ReadyState(&state), com::S_OK);
    EXPECT_EQ(state, com::READYSTATE_COMPLETE);
    com::BSTR html;
    ASSERT_EQ(bodyOf()->get_innerHTML(&html), com::S_OK);
    EXPECT_EQ(html, u"<p>text</p>");
}

}  // namespace
}  // namespace navorin::test
