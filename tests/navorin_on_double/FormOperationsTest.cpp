// The form operations added beside the class's own, on the test double: the exact
// calls they make, and what they do when a field will not take what was set or a
// call of the document fails, which the real engine cannot be made to show.
#include "Fixture.h"

#include <functional>

namespace navorin::test {
namespace {

using V = std::vector<std::string>;

class FormOperationsTest : public NavorinTest {
protected:
    // The messages expected below quote this location.
    void SetUp() override { browser->SetLocation(u"http://site.test/add/"); }

    // Made after the base class has made doc, and before any case adds a form, so it is form 0
    // throughout.
    ComPtr<FakeForm> form = doc->AddForm(u"f");
};

// A name match settles the choice: the third field, form[0][2], is clicked through the element
// itself.
TEST_F(FormOperationsTest, SubmitWithClicksTheChosenButtonAndSubmitsNothingElse)
{
    form->AddField(u"INPUT", u"", u"title", u"");
    auto save = form->AddField(u"INPUT", u"", u"_save", u"Save");
    save->type = u"submit";
    // No type is set on this button, and it still has to count as one that submits.
    auto next = form->AddField(u"BUTTON", u"", u"_continue", u"1");
    ClearLog();
    nav.WebFormSubmitWith(0, u"_continue");
    EXPECT_EQ(next->clicks, 1);
    EXPECT_EQ(save->clicks, 0);
    EXPECT_EQ(form->submits, 0) << "a click submits, as a person's does; the form's own submit would send no button";
    // The exact list also shows that the chosen button's id is not read once its name has matched.
    EXPECT_EQ(browser->Log().CallsOf("form[0][2]"), (V{"form[0][2].tagName", "form[0][2].tagName", "form[0][2].type",
                                                       "form[0][2].name", "form[0][2].click"}));
    EXPECT_EQ(browser->Log().Count("form[0][1].value"), 0u) << "no label is read when a name matched";
}

// An INPUT is labelled by its value and a BUTTON by its inner text: the second button is listed as
// "Delete", although its value is "delete". The button with the id plain has the type button, so
// it is neither matched by that id nor listed among the submit buttons.
TEST_F(FormOperationsTest, SubmitWithFallsBackToTheLabelsAndListsThemWhenNoneMatches)
{
    auto save = form->AddField(u"INPUT", u"", u"", u"Save");
    save->type = u"submit";
    auto del = form->AddField(u"BUTTON", u"", u"action", u"delete");
    del->innerText = u"Delete";
    form->AddField(u"BUTTON", u"plain", u"", u"")->type = u"button";
    nav.WebFormSubmitWith(0, u"Delete");
    EXPECT_EQ(del->clicks, 1);
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormSubmitWith(0, u"plain"); }),
              u"Submit button \"plain\" not found: form 0 of the page http://site.test/add/ has none of that name, id "
              u"or label (its submit buttons: \"Save\", \"Delete\")");
    // Still the one click of the first call: the call that raised clicked nothing.
    EXPECT_EQ(del->clicks + save->clicks, 1);
}

// A field that changes what it is given is set back to what it held, so a refusal
// loses nothing.
TEST_F(FormOperationsTest, ARefusedValueIsTakenBackBeforeTheError)
{
    auto qty = form->AddField(u"INPUT", u"id_qty", u"qty", u"3");
    qty->type = u"number";
    // What the field holds after a write: "12" and "3" stay as given, anything else turns into an
    // empty string. "3" has to be accepted, or the old value could not be put back.
    qty->Takes = [](const std::u16string& v) { return v == u"12" || v == u"3" ? v : std::u16string(); };
    ClearLog();
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormFillField(0, u"id_qty", u"twelve"); }),
              u"Field \"id_qty\" of form 0 of the page http://site.test/add/ does not take the value \"twelve\": it "
              u"reads back \"\"");
    EXPECT_EQ(qty->value, u"3");
    // The old value is read before the write, because nothing else could restore it. Then "twelve"
    // is written, "" is read back, the two differ, and "3" is written again.
    EXPECT_EQ(browser->Log().CallsOf("form[0][0]"),
              (V{"form[0][0].tagName", "form[0][0].type", "form[0][0].value", "form[0][0].put_value(BSTR \"twelve\")",
                 "form[0][0].value", "form[0][0].put_value(BSTR \"3\")"}));
    nav.WebFormFillField(0, u"qty", u"12");
    EXPECT_EQ(qty->value, u"12");
}

// A refused state shows in what reads back, since the write itself reports no failure here.
TEST_F(FormOperationsTest, AStateThatWillNotChangeIsPutBackAndNamed)
{
    auto box = form->AddField(u"INPUT", u"", u"in_stock");
    box->type = u"checkbox";
    box->RefuseState = true;
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormSetFieldChecked(0, u"in_stock", true); }),
              u"Field \"in_stock\" of form 0 of the page http://site.test/add/ does not take being checked");
    // The box started unchecked, so the state put back after the refused TRUE is FALSE.
    EXPECT_EQ(browser->Log().Count("form[0][0].put_checked(FALSE)"), 1u) << "put back as it was";

    // Alpha is chosen and Beta refuses. Choosing b alone takes Alpha away without gaining Beta, so
    // no option is left selected and the message says none. Alpha must then be selected again.
    auto tags = form->AddField(u"SELECT", u"", u"tags");
    tags->type = u"select-multiple";
    tags->AddOption(u"a", u"Alpha", true);
    tags->AddOption(u"b", u"Beta")->RefuseState = true;
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormChooseOption(0, u"tags", u"b"); }),
              u"Field \"tags\" of form 0 of the page http://site.test/add/ does not take the choice \"b\": it reads "
              u"back none");
    EXPECT_TRUE(tags->Options()->elements[0]->checked) << "the choice before is put back";
}

// Only the options whose state differs are written: chosen first, then left.
TEST_F(FormOperationsTest, AMultipleChoiceWritesOnlyWhatChanges)
{
    // Alpha and Gamma are chosen at first, Beta and Gamma are asked for by label.
    auto tags = form->AddField(u"SELECT", u"", u"tags");
    tags->type = u"select-multiple";
    tags->AddOption(u"a", u"Alpha", true);
    tags->AddOption(u"b", u"Beta");
    tags->AddOption(u"c", u"Gamma", true);
    ClearLog();
    classlib::TStringList choices;
    choices.Add(u"Beta");
    choices.Add(u"Gamma");
    nav.WebFormChooseOptions(0, u"tags", choices, TOptionMatch::omLabel);
    // Keeps the writes and drops the reads that find the options and their states.
    V writes;
    for (const std::string& call : Calls()) {
        if (call.find(".put_") != std::string::npos) writes.push_back(call);
    }
    // Gamma, option 2, is chosen both before and after and so is absent. Choosing Beta before
    // leaving Alpha means the list is not empty between the two writes.
    EXPECT_EQ(writes, (V{"form[0][0].option[1].put_selected(TRUE)", "form[0][0].option[0].put_selected(FALSE)"}));
}

// A failure from the document keeps its type, code and description, without the field and page
// that the operation's own errors name.
TEST_F(FormOperationsTest, ADocumentsFailurePassesThroughWithItsOwnWords)
{
    auto box = form->AddField(u"INPUT", u"", u"in_stock");
    box->type = u"checkbox";
    box->FailOn("put_checked", {com::E_ACCESSDENIED, u"no entry"});
    const classlib::EOleSysError e = ExpectOleError([&] { nav.WebFormSetFieldChecked(0, u"in_stock", true); });
    EXPECT_EQ(e.ErrorCode(), com::E_ACCESSDENIED);
    EXPECT_EQ(e.Message(), u"no entry");

    // The page's refusal of a click is worded as the operation's; any other failure is not.
    box->FailOn("click", {com::DISP_E_EXCEPTION, u"The element is disabled, so a click does nothing"});
    // With DISP_E_EXCEPTION the description becomes the tail of a plain exception that names the
    // field, the form and the page.
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormClick(0, u"in_stock"); }),
              u"Cannot click field \"in_stock\" of form 0 of the page http://site.test/add/: The element is disabled, "
              u"so a click does nothing");
    // With another code the same call has to give the COM error itself, so that a caller can still
    // tell a lost page from a refused click.
    box->FailOn("click", {com::RPC_E_DISCONNECTED, u"gone"});
    EXPECT_EQ(ExpectOleError([&] { nav.WebFormClick(0, u"in_stock"); }).ErrorCode(), com::RPC_E_DISCONNECTED);
}

// One pass over the forms tests each for both id and name, so an earlier form wins whichever of
// the two matches.
TEST_F(FormOperationsTest, FormsAreFoundByIdThenNameInDocumentOrder)
{
    // "first" is the id of form 0 and the name of form 1: the answer is 0.
    form->id = u"first";
    doc->AddForm(u"first");
    doc->AddForm(u"")->id = u"third";
    ClearLog();
    EXPECT_EQ(nav.WebFormNumber(u"first"), 0);
    EXPECT_EQ(browser->Log().Count("form[1].id"), 0u) << "the walk stops at the first match";
    EXPECT_EQ(nav.WebFormNumber(u"third"), 2);
    // Without a document the messages give that as the reason, in place of calling the form merely
    // absent.
    browser->SetDocument(nullptr);
    EXPECT_EQ(BaseExceptionMessage([&] { (void)nav.WebFormNumber(u"third"); }),
              u"No form has the name or id \"third\": the browser control shows no document");
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormClick(0, u"x"); }),
              u"Form 0 not found: the browser control shows no document");
}

// The two lists must stay in step: text number n belongs to address number n.
TEST_F(FormOperationsTest, LinkTextsGoBesideTheirAddressesAndAreReadAfreshOnce)
{
    doc->AddLink(u"http://site.test/1")->innerText = u"One";
    doc->AddLink(u"http://site.test/2")->innerText = u"Two";
    classlib::TStringList texts;
    texts.Add(u"old");
    // The document goes while the first read is under way: the read goes again.
    doc->Links()->elements[1]->FailOn("innerText", {com::RPC_E_DISCONNECTED, u"stale", {}, {}, 0, 0, 1});
    // The first read of the second link's text fails and the next one answers, which makes two
    // reads in all.
    nav.WebLinkTexts(texts);
    EXPECT_EQ(browser->Log().Count("link[1].innerText"), 2u);
    // Two addresses, not three or four: what the broken first round had gathered is not kept
    // beside the second round's, and the caller's "old" is gone as well.
    EXPECT_EQ(Items(nav.Links()), (std::vector<UnicodeString>{u"http://site.test/1", u"http://site.test/2"}));
    EXPECT_EQ(Items(texts), (std::vector<UnicodeString>{u"One", u"Two"}));
}

}  // namespace
}  // namespace navorin::test
