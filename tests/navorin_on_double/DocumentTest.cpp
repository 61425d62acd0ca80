/*
 * Drives TNavorin's text, link, append and print operations against a fake browser and checks what
 * each gives back and which calls it made. A test first shapes the fake document, scripting faults
 * with FailOn or withdrawing an interface with Refuse, then runs an operation on nav. Results are
 * read from the return value, from the Links() list or from the fakes' own state. The browser's
 * log gathers entries from the document and its parts too and keeps growing, so a test that checks
 * a second operation clears it first.
 */
#include "Fixture.h"

#include <functional>

namespace navorin::test {
namespace {

using V = std::vector<std::string>;
using S = std::vector<UnicodeString>;

class TextTest : public NavorinTest {};

TEST_F(TextTest, HtmlCodeAndContentReadTheBody)
{
    // The two properties are set apart, so each expectation shows which one was read.
    doc->Body()->innerHTML = u"<b>bold</b> \U0001F600";
    doc->Body()->innerText = u"bold \U0001F600";
    EXPECT_EQ(nav.WebHTMLCode(), u"<b>bold</b> \U0001F600");
    // Calls() leaves out the interface queries that Entries() shows, so only member calls have to
    // match here.
    EXPECT_EQ(Calls(), (V{"browser.Document", "document.body", "body.innerHTML"}));
    ClearLog();
    EXPECT_EQ(nav.WebContent(), u"bold \U0001F600");
    EXPECT_EQ(Calls(), (V{"browser.Document", "document.body", "body.innerText"}));
}

TEST_F(TextTest, NoBodyOrNoDocumentGivesEmptyText)
{
    doc->RemoveBody();
    EXPECT_EQ(nav.WebHTMLCode(), u"");
    EXPECT_EQ(nav.WebContent(), u"");
    // A missing document is treated like a missing body when reading: the result is empty text.
    // WebAddHTML raises in both situations instead.
    browser->SetDocument(nullptr);
    EXPECT_EQ(nav.WebHTMLCode(), u"");
    EXPECT_EQ(nav.WebContent(), u"");
}

TEST_F(TextTest, BodyReadFailureRaises)
{
    doc->Body()->FailOn("innerText", Fault{com::E_FAIL, u"No text"});
    EXPECT_EQ(ExpectOleError([&] { (void)nav.WebContent(); }).Message(), u"No text");
    // The query for the document interface comes before any body access, so the innerText fault
    // still in place plays no part here.
    doc->Refuse(com::IHTMLDocument2::iid);
    EXPECT_THROW((void)nav.WebHTMLCode(), classlib::EIntfCastError);
}

class LinksTest : public NavorinTest {};

TEST_F(LinksTest, GathersToStringOfEveryLinkInOrderKeepingDuplicates)
{
    doc->AddLink(u"http://a.test/");
    doc->AddLink(u"http://b.test/x", u"AREA");
    doc->AddLink(u"http://a.test/");
    nav.WebLinks();
    const S expected{u"http://a.test/", u"http://b.test/x", u"http://a.test/"};
    EXPECT_EQ(Items(nav.Links()), expected);
    // The length is read once, before the loop. Each item is then asked for by position with an
    // empty string as second argument, and its text is taken before the next item is fetched. The
    // AREA link follows the same path as the others.
    EXPECT_EQ(Calls(), (V{"browser.Document", "document.links", "links.length", "links.item(I4 0, BSTR \"\")",
                          "link[0].toString", "links.item(I4 1, BSTR \"\")", "link[1].toString",
                          "links.item(I4 2, BSTR \"\")", "link[2].toString"}));
    nav.WebLinks();
    EXPECT_EQ(Items(nav.Links()), expected) << "a second call gives the same list, not a doubled one";
}

TEST_F(LinksTest, EmptiesLinksFirstWhateverFollows)
{
    struct Case {
        const char* name;
        std::function<void(FakeBrowser&, FakeDocument&)> setUp;
    } cases[] = {
        {"no links", [](FakeBrowser&, FakeDocument&) {}},
        {"no document", [](FakeBrowser& b, FakeDocument&) { b.SetDocument(nullptr); }},
        {"no collection", [](FakeBrowser&, FakeDocument& d) { d.SetLinksGiveNothing(true); }},
    };
    for (const Case& c : cases) {
        // Each case gets its own browser, document and TNavorin, so a setup such as
        // SetDocument(nullptr) cannot leak into the next one. The stale entry proves that the list
        // is emptied even when there is nothing to walk.
        auto b = FakeBrowser::Make();
        auto d = b->NewDocument();
        c.setUp(*b, *d);
        navorin::TNavorin n(b.get());
        n.Links().Add(u"stale");
        EXPECT_NO_THROW(n.WebLinks()) << c.name;
        EXPECT_EQ(n.Links().Count(), 0) << c.name;
    }
}

TEST_F(LinksTest, FailureLeavesTheLinksAppendedBeforeIt)
{
    doc->AddLink(u"http://a.test/");
    doc->AddLink(u"http://b.test/");
    // The last value of the Fault is the number of calls let through first. With 1, item 0
    // succeeds and item 1 fails, so the list ends up with a.test alone: the stale entry is gone
    // and nothing is rolled back.
    doc->Links()->FailOn("item", Fault{com::E_FAIL, u"gone", {}, {}, 0, 1});
    nav.Links().Add(u"stale");
    EXPECT_EQ(ExpectOleError([&] { nav.WebLinks(); }).Message(), u"gone");
    EXPECT_EQ(Items(nav.Links()), S{u"http://a.test/"});

    doc->Links()->ClearFault("item");
    // Now the failure comes before the loop. The list still holds a.test from the previous call,
    // so a count of 0 shows that clearing happens before the collection is read.
    doc->FailOn("links", Fault{com::E_FAIL, u"no links"});
    EXPECT_THROW(nav.WebLinks(), classlib::EOleSysError);
    EXPECT_EQ(nav.Links().Count(), 0) << "a failure before the first item leaves none";
}

TEST_F(LinksTest, ItemWithoutElementInterfaceRaisesTheCastError)
{
    doc->AddLink(u"http://a.test/")->Refuse(com::IHTMLElement::iid);
    EXPECT_THROW(nav.WebLinks(), classlib::EIntfCastError);
}

class AddHtmlTest : public NavorinTest {};

TEST_F(AddHtmlTest, AppendsAtTheEndOfTheBodyInCallOrder)
{
    doc->Body()->SetInnerHTML(u"<p>start</p>");
    nav.WebAddHTML(u"<p>one</p>");
    // A new text range spans the whole body. Collapsing it with FALSE moves it to the end, and
    // without that step the paste would replace the existing content instead of following it.
    EXPECT_EQ(Calls(), (V{"browser.Document", "document.body", "body.createTextRange", "range.collapse(FALSE)",
                          "range.pasteHTML(BSTR \"<p>one</p>\")"}));
    EXPECT_EQ(browser->Log().Count("body.QI(IHTMLBodyElement)"), 1u);
    nav.WebAddHTML(u"<p>two</p>");
    EXPECT_EQ(doc->Body()->innerHTML, u"<p>start</p><p>one</p><p>two</p>");
    EXPECT_EQ(nav.WebContent(), u"startonetwo");
}

TEST_F(AddHtmlTest, HandsTheTextOnUnchanged)
{
    // The explicit length of 8 counts UTF-16 units: a, CR, LF, b, NUL, c, U+2028 and a lone
    // surrogate. Without it the text would end at the NUL.
    const UnicodeString withNul(u"a\r\nb\0c\u2028\xD800", 8);
    nav.WebAddHTML(withNul);
    ASSERT_EQ(doc->Body()->pasted.size(), 1u);
    EXPECT_EQ(doc->Body()->pasted[0], withNul);
}

struct AddFailure {
    const char* name;
    std::function<void(FakeBrowser&, FakeDocument&)> setUp;
    const char16_t* message;  // base exception message, or nullptr for another error
};

class AddHtmlFailureTest : public AddHtmlTest, public ::testing::WithParamInterface<AddFailure> {};

TEST_P(AddHtmlFailureTest, RaisesAndAppendsNothing)
{
    // The body is held before setUp runs, because some cases detach it from the document or the
    // document from the browser, and the last check still has to read it.
    auto body = doc->Body();
    body->SetInnerHTML(u"<p>start</p>");
    GetParam().setUp(*browser, *doc);
    if (GetParam().message) {
        EXPECT_EQ(BaseExceptionMessage([&] { nav.WebAddHTML(u"<p>x</p>"); }), GetParam().message);
    } else {
        EXPECT_THROW(nav.WebAddHTML(u"<p>x</p>"), classlib::Exception);
    }
    EXPECT_EQ(body->innerHTML, u"<p>start</p>");
}

// Only the missing document and missing body have a fixed message of their own. The other cases
// fail inside a query or a COM call, where an empty Fault already counts as a failure.
INSTANTIATE_TEST_SUITE_P(
    Failures, AddHtmlFailureTest,
    ::testing::Values(AddFailure{"NoDocument", [](FakeBrowser& b, FakeDocument&) { b.SetDocument(nullptr); },
                                 u"Cannot add HTML: the browser control shows no document"},
                      AddFailure{"NoBody", [](FakeBrowser&, FakeDocument& d) { d.RemoveBody(); },
                                 u"Cannot add HTML: the document has no body"},
                      AddFailure{"BodyRefusesBodyElement",
                                 [](FakeBrowser&, FakeDocument& d) { d.Body()->Refuse(com::IHTMLBodyElement::iid); },
                                 nullptr},
                      AddFailure{"CreateTextRangeFails",
                                 [](FakeBrowser&, FakeDocument& d) { d.Body()->FailOn("createTextRange", {}); },
                                 nullptr},
                      AddFailure{"BodyFails", [](FakeBrowser&, FakeDocument& d) { d.FailOn("body", {}); }, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AddHtmlTest, CastAndComErrorsAreTheirOwnKinds)
{
    doc->Body()->Refuse(com::IHTMLBodyElement::iid);
    EXPECT_THROW(nav.WebAddHTML(u"x"), classlib::EIntfCastError);
    // The interface has to be accepted again, or the next call would stop at the cast and never
    // reach createTextRange.
    doc->Body()->Accept(com::IHTMLBodyElement::iid);
    doc->Body()->FailOn("createTextRange", Fault{com::E_OUTOFMEMORY, u"No range"});
    EXPECT_EQ(ExpectOleError([&] { nav.WebAddHTML(u"x"); }).Message(), u"No range");
}

struct PrintCase {
    const char* name;
    void (navorin::TNavorin::*op)();
    int cmd;
    int opt;
};

class PrintTest : public NavorinTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintTest, MakesExactlyOneExecWBWithItsCommandAndTwoEmptyVariants)
{
    (nav.*GetParam().op)();
    ASSERT_EQ(browser->execCalls.size(), 1u);
    const ExecCall& call = browser->execCalls[0];
    EXPECT_EQ(call.cmd, GetParam().cmd);
    EXPECT_EQ(call.opt, GetParam().opt);
    // Both variants must be passed as real but empty arguments, not left out.
    EXPECT_TRUE(call.inGiven && call.outGiven);
    EXPECT_EQ(call.inType, com::VT_EMPTY);
    EXPECT_EQ(call.outType, com::VT_EMPTY);
    EXPECT_EQ(Calls(), V{"browser.ExecWB(" + std::to_string(GetParam().cmd) + ", " + std::to_string(GetParam().opt) +
                         ", EMPTY, EMPTY)"})
        << "the document is not read";
}

TEST_P(PrintTest, SuccessOtherThanOkRaisesNothing)
{
    // S_FALSE is a success code and is accepted from ExecWB, whereas reading the browser's
    // Document raises on it.
    browser->FailOn("ExecWB", Fault{com::S_FALSE});
    EXPECT_NO_THROW((nav.*GetParam().op)());
}

TEST_P(PrintTest, RefusedCommandRaisesTheComErrorWithTheControlsDescription)
{
    browser->FailOn("ExecWB", Fault{com::OLECMDERR_E_NOTSUPPORTED, u"No printer is installed."});
    const classlib::EOleSysError e = ExpectOleError([&] { (nav.*GetParam().op)(); });
    // The final full stop of the control's description is trimmed from the message.
    EXPECT_EQ(e.Message(), u"No printer is installed");
    EXPECT_EQ(e.ErrorCode(), com::OLECMDERR_E_NOTSUPPORTED);
    // Without a description, the message is derived from the error code.
    browser->FailOn("ExecWB", Fault{com::OLECMDERR_E_CANCELED});
    EXPECT_EQ(ExpectOleError([&] { (nav.*GetParam().op)(); }).Message(), u"The command was cancelled");
}

TEST_P(PrintTest, WhatTheControlPutsInTheOutputIsReleased)
{
    auto output = FakeFrame::Make();
    browser->execOutput = com::VARIANT::Dispatch(output);
    // The count is taken after the fake has stored its own reference, so it is the baseline. An
    // output variant left uncleared by the operation would keep the count above it.
    const com::ULONG held = output->References();
    (nav.*GetParam().op)();
    EXPECT_EQ(output->References(), held);
    browser->FailOn("ExecWB", Fault{com::E_FAIL});
    EXPECT_THROW((nav.*GetParam().op)(), classlib::EOleSysError);
    EXPECT_EQ(output->References(), held) << "also when the command fails";
}

INSTANTIATE_TEST_SUITE_P(Commands, PrintTest,
                         ::testing::Values(PrintCase{"WithDialog", &navorin::TNavorin::WebPrintWithDialog, 6, 1},
                                           PrintCase{"WithoutDialog", &navorin::TNavorin::WebPrintWithoutDialog, 6, 2},
                                           PrintCase{"Preview", &navorin::TNavorin::WebPrintPreview, 7, 2},
                                           PrintCase{"PageSetup", &navorin::TNavorin::WebPrintPageSetup, 8, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace navorin::test
