// The control destroyed in the middle of an operation, at the exact call where a
// handler run in the call's wait would destroy it: the operation goes on only
// through the browser object it holds, raises that the control has been
// destroyed, and lets the object go when it returns. Under the sanitizers any
// call through the freed object is reported.
#include "tests/navorin_on_double/Fixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace navorin::test {
namespace {

constexpr char16_t kDestroyed[] = u"The browser control has been destroyed";

struct DestroyCase {
    const char* name;
    // The call in whose course the control goes ("pump": the wait for the blank page).
    const char* at;
    std::function<void(TNavorin&)> run;
    // The calls the operation makes after that, all of them failing.
    std::vector<std::string> after;
    const char16_t* says = kDestroyed;
};

void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

// Of this process alone: the cases run side by side.
std::filesystem::path SavePath()
{
    return std::filesystem::temp_directory_path() / ("navorin-destroyed-save-" + std::to_string(::getpid()) + ".html");
}

class DestroyedDuringCall : public ::testing::TestWithParam<DestroyCase> {
protected:
    DestroyedDuringCall()
    {
        auto doc = owner_->NewDocument();
        auto search = doc->AddForm(u"search");
        search->AddField(u"INPUT", u"qid", u"q", u"old");
        search->AddField(u"INPUT", u"more", u"more", u"x");
        doc->AddForm(u"other");
        doc->AddLink(u"http://example.test/a");
        doc->AddLink(u"http://example.test/b");
        doc->Body()->SetInnerHTML(u"<p>hi</p>");
    }

    // What the control's destruction leaves: every object of it answers that it has
    // gone, and its owner lets its browser object go. Should the call hold none of
    // its own, the object stays, so that the case fails instead of reading freed memory.
    void destroy()
    {
        if (destroyed_) return;
        destroyed_ = true;
        referencesInCall_ = owner_->References();
        callsBefore_ = log_->Calls().size();
        log_->Disconnect(Fault{com::RPC_E_DISCONNECTED, u"The browser control has been destroyed.", u"WebBrowser"});
        if (referencesInCall_ > 1) owner_ = nullptr;
    }

    ComPtr<FakeBrowser> owner_ = FakeBrowser::Make();
    std::shared_ptr<CallLog> log_ = owner_->SharedLog();
    std::shared_ptr<const bool> freed_ = owner_->Freed();
    bool destroyed_ = false;
    com::ULONG referencesInCall_ = 0;
    std::size_t callsBefore_ = 0;
};

TEST_P(DestroyedDuringCall, RaisesThatTheControlIsGoneAndHoldsItsBrowserObjectOnlyForTheCall)
{
    const DestroyCase& c = GetParam();
    const std::string at = c.at;
    log_->OnCall = [&](const std::string& entry) {
        if (entry == at || entry.rfind(at + "(", 0) == 0) destroy();
    };
    const PumpScope pump([&] {
        if (at == "pump") destroy();
    });
    if (at == "pump") owner_->ScriptReadyStates({com::READYSTATE_LOADING});
    std::error_code ignored;
    std::filesystem::remove(SavePath(), ignored);

    TNavorin nav(owner_.get());
    EXPECT_EQ(owner_->References(), 1u) << "the object took a reference of its own";
    UnicodeString message;
    com::HRESULT code = com::S_OK;
    try {
        c.run(nav);
    } catch (const classlib::EOleSysError& e) {
        message = e.Message();
        code = e.ErrorCode();
    } catch (const classlib::Exception& e) {
        message = e.Message();
    }

    ASSERT_TRUE(destroyed_) << "the operation never made the call " << at;
    EXPECT_GT(referencesInCall_, 1u) << "the call held no reference to the browser object";
    EXPECT_TRUE(*freed_) << "the browser object outlived the call";
    EXPECT_EQ(message, c.says);
    if (c.says == kDestroyed) {
        EXPECT_EQ(code, com::RPC_E_DISCONNECTED);
    }
    const std::vector<std::string> calls = log_->Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore_), calls.end()),
              c.after);
    // What a read had gathered from the page it lost is taken back.
    EXPECT_EQ(nav.Forms().Count(), 0);
    EXPECT_EQ(nav.Fields().Count(), 0);
    EXPECT_EQ(nav.Links().Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(SavePath()));
}

// A read goes again once from the document shown, which the destroyed control
// refuses; a write, a submit, a load, a save or a command never goes again.
const std::vector<std::string> kReadAgain{"browser.Document"};

INSTANTIATE_TEST_SUITE_P(
    Operations, DestroyedDuringCall,
    ::testing::Values(
        DestroyCase{"WebContent", "body.innerText", [](TNavorin& n) { (void)n.WebContent(); }, kReadAgain},
        DestroyCase{"WebHTMLCode", "body.innerHTML", [](TNavorin& n) { (void)n.WebHTMLCode(); }, kReadAgain},
        DestroyCase{"WebLinks", "link[1].toString", [](TNavorin& n) { n.WebLinks(); }, kReadAgain},
        DestroyCase{"WebFormNames", "form[1].name", [](TNavorin& n) { n.WebFormNames(); }, kReadAgain},
        DestroyCase{"WebFormFields", "form[0][1].id", [](TNavorin& n) { n.WebFormFields(u"search"); }, kReadAgain},
        DestroyCase{"WebFormGet", "forms.item", [](TNavorin& n) { (void)n.WebFormGet(0); }, kReadAgain},
        // The form is found afresh inside the read, and that finding goes again too.
        DestroyCase{"WebFormFieldValue",
                    "form[0][0].value",
                    [](TNavorin& n) { (void)n.WebFormFieldValue(0, u"q"); },
                    {"browser.Document", "browser.Document"}},
        DestroyCase{"WebFormSetFieldValue",
                    "form[0][0].put_value",
                    [](TNavorin& n) { n.WebFormSetFieldValue(0, u"q", u"new"); },
                    {}},
        DestroyCase{"WebFormSetFieldValueFindingTheForm", "forms.item",
                    [](TNavorin& n) { n.WebFormSetFieldValue(0, u"q", u"new"); }, kReadAgain},
        DestroyCase{"WebFormSubmit", "form[0].submit", [](TNavorin& n) { n.WebFormSubmit(0); }, {}},
        DestroyCase{"WebAddHTML", "range.pasteHTML", [](TNavorin& n) { n.WebAddHTML(u"<p>more</p>"); }, {}},
        DestroyCase{"WebLoadHTMLWaitingForTheBlankPage",
                    "pump",
                    [](TNavorin& n) { n.WebLoadHTML(u"<p>x</p>"); },
                    {"browser.ReadyState"}},
        DestroyCase{"WebLoadHTMLLoading", "document.Load", [](TNavorin& n) { n.WebLoadHTML(u"<p>x</p>"); }, {}},
        // The save's own failure is reported as the save's.
        DestroyCase{"WebSaveAsHTML",
                    "document.Save",
                    [](TNavorin& n) { n.WebSaveAsHTML(classlib::FromSystemCodePage(SavePath().string())); },
                    {},
                    u"SaveAs HTML fail!"},
        DestroyCase{"WebPrintWithDialog", "browser.ExecWB", [](TNavorin& n) { n.WebPrintWithDialog(); }, {}},
        DestroyCase{"WebPrintPreview", "browser.ExecWB", [](TNavorin& n) { n.WebPrintPreview(); }, {}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace navorin::test
