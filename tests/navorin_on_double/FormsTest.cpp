/*
 * Pins how TNavorin finds forms and fields, reads and writes values and submits, on a fake
 * document that records what is called on it. The earlier cases compare results and the recorded
 * calls, so the order and arguments of the calls are held fixed too. The later ones take tables of
 * functions: one sets up a refusal or a failure, another runs an operation, and the case checks
 * which exception arrives. Every case gets a new browser, document and TNavorin, so lists start
 * empty and forms count from 0. Entries lists interface queries among the calls, while Calls
 * leaves them out.
 */
#include "Fixture.h"

#include <functional>
#include <ostream>

namespace navorin::test {
namespace {

using V = std::vector<std::string>;
using S = std::vector<UnicodeString>;

// Shared by the plain cases and, as a base beside WithParamInterface, by the parameterised ones.
class FormsTest : public NavorinTest {
protected:
    // The form of the edge cases: named input, select and textarea, a button with
    // an id and no name, an input with neither.
    ComPtr<FakeForm> AddFieldsForm(const UnicodeString& name = u"fields")
    {
        // The tables below reach these fields by position: 0 the input, 1 the select, 2 the
        // textarea, 3 the button, 4 the bare input. Reordering them would aim a refusal or a
        // failure at another tag. The default name is the one that RunFieldsByName asks for.
        auto form = doc->AddForm(name);
        form->AddField(u"INPUT", u"qid", u"q", u"query");
        form->AddField(u"SELECT", u"", u"sel", u"b");
        form->AddField(u"TEXTAREA", u"", u"ta", u"text");
        form->AddField(u"BUTTON", u"btn", u"", u"");
        form->AddField(u"INPUT", u"", u"", u"");
        return form;
    }
};

// The walk asks for each form with a second argument of I4 0, where WebFormGet passes an empty
// string. The log is not cleared first, so the list also shows that making a TNavorin records
// nothing.
TEST_F(FormsTest, WebFormNamesWalksTheCollectionWithPositionAndZero)
{
    doc->AddForm(u"a");
    doc->AddForm(u"");
    nav.WebFormNames();
    EXPECT_EQ(Items(nav.Forms()), (S{u"a", u""}));
    EXPECT_EQ(Entries(), (V{"browser.Document", "document.QI(IHTMLDocument2)", "document.forms",
                            "forms.QI(IHTMLElementCollection)", "forms.length", "forms.item(I4 0, I4 0)",
                            "form[0].QI(IHTMLFormElement)", "form[0].name", "forms.item(I4 1, I4 0)",
                            "form[1].QI(IHTMLFormElement)", "form[1].name"}));
}

// A missing form is a null result from WebFormGet. The operations that need a form turn it into an
// exception, as the cases on missing forms show.
TEST_F(FormsTest, PageWithoutFormsGivesNoNamesAndNoForm)
{
    nav.WebFormNames();
    EXPECT_EQ(nav.Forms().Count(), 0);
    EXPECT_FALSE(nav.WebFormGet(0));
}

// The second position of the collection holds no form. It still adds an empty name, so a place in
// the list stays the form's number: "c" is at 2 in both.
TEST_F(FormsTest, WebFormNamesReadsLengthOnceAndKeepsPositionsForFormsThatGiveNothing)
{
    doc->AddForm(u"a");
    doc->Forms()->forms.emplace_back();
    doc->AddForm(u"c");
    nav.WebFormNames();
    EXPECT_EQ(Items(nav.Forms()), (S{u"a", u"", u"c"}));
    EXPECT_EQ(browser->Log().Count("forms.length"), 1u);
}

// No range check comes before the call: -1 and 7 reach the collection as they are, and its lack of
// an answer becomes a null form.
TEST_F(FormsTest, WebFormGetPassesTheNumberUnchangedWithAnEmptyString)
{
    doc->AddForm(u"a");
    auto second = doc->AddForm(u"b");
    for (const int number : {1, -1, 7, 0}) {
        // Each round compares the whole log, so the calls of the round before must go first.
        ClearLog();
        const ComPtr<com::IHTMLFormElement> form = nav.WebFormGet(number);
        EXPECT_EQ(Calls(), (V{"browser.Document", "document.forms",
                              "forms.item(I4 " + std::to_string(number) + ", BSTR \"\")"}));
        if (number == 1) {
            // Compares identity: the very object added second, not just a form like it.
            EXPECT_EQ(form.get(), static_cast<com::IHTMLFormElement*>(second.get()));
        } else if (number == 0) {
            EXPECT_TRUE(form);
        } else {
            EXPECT_FALSE(form) << number;
        }
    }
}

// An INPUT, SELECT or TEXTAREA gives its name, another tag its id. The first input is thus "q" and
// not "qid", the button is "btn", and the last input adds its empty name rather than being
// skipped.
TEST_F(FormsTest, WebFormFieldsGathersNamesThenIdsInElementOrder)
{
    AddFieldsForm();
    nav.WebFormFields(u"fields");
    EXPECT_EQ(Items(nav.Fields()), (S{u"q", u"sel", u"ta", u"btn", u""}));
}

// The id is read first and replaced by the name when a tag matches. The three tag comparisons are
// separate, not a chain: the SELECT fails the first, matches the second, has its name read, and is
// still compared a third time. The P matches none, so its id stands.
TEST_F(FormsTest, WebFormFieldsReadsIdThenTagNameThreeTimesForEveryElement)
{
    auto form = doc->AddForm(u"");
    form->AddField(u"SELECT", u"sid", u"sel");
    form->AddField(u"P", u"pid", u"");
    nav.WebFormFields(u"");
    EXPECT_EQ(Entries(), (V{"browser.Document",
                            "document.QI(IHTMLDocument2)",
                            "document.forms",
                            "forms.QI(IHTMLElementCollection)",
                            "forms.item(I4 0, BSTR \"\")",
                            "form[0].QI(IHTMLFormElement)",
                            "form[0].length",
                            "form[0].item(I4 0, BSTR \"\")",
                            "form[0][0].QI(IHTMLElement)",
                            "form[0][0].id",
                            "form[0][0].tagName",
                            "form[0][0].tagName",
                            "form[0][0].QI(IHTMLSelectElement)",
                            "form[0][0].name",
                            "form[0][0].tagName",
                            "form[0].item(I4 1, BSTR \"\")",
                            "form[0][1].QI(IHTMLElement)",
                            "form[0][1].id",
                            "form[0][1].tagName",
                            "form[0][1].tagName",
                            "form[0][1].tagName"}));
    EXPECT_EQ(Items(nav.Fields()), (S{u"sel", u"pid"}));
}

// "input" and "Select" count as other tags: the list gets their ids, and a read of the value gives
// an empty string even though the field is found.
TEST_F(FormsTest, TagNamesAreComparedExactly)
{
    auto form = doc->AddForm(u"");
    form->AddField(u"input", u"lowerid", u"lowername");
    form->AddField(u"Select", u"mixedid", u"mixedname");
    nav.WebFormFields(u"");
    EXPECT_EQ(Items(nav.Fields()), (S{u"lowerid", u"mixedid"}));
    // No entry may show an attempt to treat the lower-case element as an input; the prefix also
    // covers longer interface names.
    for (const std::string& e : Entries()) EXPECT_EQ(e.find("QI(IHTMLInput"), std::string::npos) << e;
    EXPECT_EQ(nav.WebFormFieldValue(0, u"lowername"), u"");
}

// An element position that gives nothing adds no entry, unlike a form position in WebFormNames,
// which adds an empty one.
TEST_F(FormsTest, WebFormFieldsSkipsPositionsThatGiveNothing)
{
    auto form = doc->AddForm(u"");
    form->AddHole();
    form->AddHole();
    nav.Fields().Add(u"before");
    nav.WebFormFields(u"");
    // The entry from before survives, as the operation appends to the list and does not clear it.
    EXPECT_EQ(Items(nav.Fields()), S{u"before"});
    EXPECT_EQ(browser->Log().Count("form[0].length"), 1u);
}

// One name to look for, and the fields of the form it should lead to.
struct FormChoice {
    const char* name;
    const char16_t* formName;
    S fields;
    bool walks;  // whether the forms are walked by name first
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const FormChoice& c, std::ostream* os) { *os << c.name; }

class FormChoiceTest : public FormsTest, public ::testing::WithParamInterface<FormChoice> {};

// Each form holds one field with a name of its own, so the field list tells which form was chosen.
// "dup" gives d1 from form 1, not d2 from form 2; "Zero" passes over form 0 and reaches form 3;
// "nowhere" ends at form 0.
TEST_P(FormChoiceTest, FormNameSelectsTheFirstFormOfThatNameElseFormZero)
{
    doc->AddForm(u"zero")->AddField(u"INPUT", u"", u"z");
    doc->AddForm(u"dup")->AddField(u"INPUT", u"", u"d1");
    doc->AddForm(u"dup")->AddField(u"INPUT", u"", u"d2");
    doc->AddForm(u"Zero")->AddField(u"INPUT", u"", u"caps");
    nav.WebFormFields(GetParam().formName);
    EXPECT_EQ(Items(nav.Fields()), GetParam().fields);
    // Reading the first form's name is the sign of a walk. An empty name must go straight to form
    // 0, without that read.
    EXPECT_EQ(browser->Log().Count("form[0].name") > 0, GetParam().walks);
}

INSTANTIATE_TEST_SUITE_P(Names, FormChoiceTest,
                         ::testing::Values(FormChoice{"Empty", u"", S{u"z"}, false},
                                           FormChoice{"FirstForm", u"zero", S{u"z"}, true},
                                           FormChoice{"LaterForm", u"dup", S{u"d1"}, true},
                                           FormChoice{"CaseMatters", u"Zero", S{u"caps"}, true},
                                           FormChoice{"NoSuchForm", u"nowhere", S{u"z"}, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The error names form 0 and not "x", because an unmatched name has already fallen back to form 0
// by the time the form proves missing.
TEST_F(FormsTest, WebFormFieldsWithNoFormRaisesFormZeroNotFound)
{
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormFields(u"x"); }), u"Form 0 not found");
    // A browser without a document ends in the same message, not in a failure of its own.
    browser->SetDocument(nullptr);
    EXPECT_EQ(BaseExceptionMessage([&] { nav.WebFormFields(u""); }), u"Form 0 not found");
}

// A tag, and the interface through which its value has to be reached.
struct FieldKindCase {
    const char* name;
    const char16_t* tag;
    const char* iid;  // queried for the value, or nullptr
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const FieldKindCase& c, std::ostream* os) { *os << c.name; }

class FieldValueTest : public FormsTest, public ::testing::WithParamInterface<FieldKindCase> {};

// For a tag without a value interface, a read gives an empty string and a write leaves the old
// value, both without an exception.
TEST_P(FieldValueTest, ReadsAndWritesThroughTheTagsInterface)
{
    auto form = doc->AddForm(u"f");
    auto field = form->AddField(GetParam().tag, u"", u"q", u"old");
    const bool handled = GetParam().iid != nullptr;

    EXPECT_EQ(nav.WebFormFieldValue(0, u"q"), handled ? u"old" : u"");
    ClearLog();
    // Markup characters, an accented letter and a character beyond 16 bits: the text has to arrive
    // as it is, neither escaped nor cut.
    nav.WebFormSetFieldValue(0, u"q", u"new \"<&>\" \u00e9 \U0001F600");
    EXPECT_EQ(field->value, handled ? u"new \"<&>\" \u00e9 \U0001F600" : u"old");
    // The first four calls find the form and the field; the three tag comparisons follow, and they
    // are made even after one has matched.
    V expected{"browser.Document",
               "document.forms",
               "forms.item(I4 0, BSTR \"\")",
               "form[0].item(BSTR \"q\", BSTR \"\")",
               "form[0][0].tagName",
               "form[0][0].tagName",
               "form[0][0].tagName"};
    if (handled) {
        // The write comes right after the comparison that matched. With four finding calls, that
        // is index 5 for an input (4 + 1), 6 for a select and 7, the end of the list, for a
        // textarea.
        const auto at = std::string(GetParam().iid) == "IHTMLInputElement"    ? 5
                        : std::string(GetParam().iid) == "IHTMLSelectElement" ? 6
                                                                              : 7;
        // The log holds UTF-8, so the accented letter is two bytes here and the last character
        // four.
        expected.insert(expected.begin() + at, "form[0][0].put_value(BSTR \"new \"<&>\" \xC3\xA9 \xF0\x9F\x98\x80\")");
        // The log was cleared after the first read, so this one query belongs to the write.
        EXPECT_EQ(browser->Log().Count("form[0][0].QI(" + std::string(GetParam().iid) + ")"), 1u);
    }
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(nav.WebFormFieldValue(0, u"q"), handled ? u"new \"<&>\" \u00e9 \U0001F600" : u"");
}

// The last two rows have no interface: a BUTTON is none of the three kinds, and "input" misses by
// its case.
INSTANTIATE_TEST_SUITE_P(Kinds, FieldValueTest,
                         ::testing::Values(FieldKindCase{"Input", u"INPUT", "IHTMLInputElement"},
                                           FieldKindCase{"Select", u"SELECT", "IHTMLSelectElement"},
                                           FieldKindCase{"TextArea", u"TEXTAREA", "IHTMLTextAreaElement"},
                                           FieldKindCase{"Button", u"BUTTON", nullptr},
                                           FieldKindCase{"LowerCaseInput", u"input", nullptr}),
                         [](const auto& p) { return std::string(p.param.name); });

// A missing field is not an error, while a missing form is. The recorded calls stop at the lookup,
// with no tag read and nothing written.
TEST_F(FormsTest, MissingFieldReadsEmptyAndWritesNothing)
{
    auto form = AddFieldsForm();
    EXPECT_EQ(nav.WebFormFieldValue(0, u"nope"), u"");
    ClearLog();
    EXPECT_NO_THROW(nav.WebFormSetFieldValue(0, u"nope", u"v"));
    EXPECT_EQ(Calls(), (V{"browser.Document", "document.forms", "forms.item(I4 0, BSTR \"\")",
                          "form[0].item(BSTR \"nope\", BSTR \"\")"}));
    // The write did not land on the first field in place of the missing one.
    EXPECT_EQ(form->Field(0)->value, u"query");
}

// An operation on a form number that the page lacks, and the exact message it must raise.
struct MissingFormCase {
    const char* name;
    std::function<void(navorin::TNavorin&)> run;
    const char16_t* message;
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const MissingFormCase& c, std::ostream* os) { *os << c.name; }

class MissingFormTest : public FormsTest, public ::testing::WithParamInterface<MissingFormCase> {};

// The page does have form 0, so the error comes from the number asked for and not from an empty
// page.
TEST_P(MissingFormTest, RaisesNamingTheFormNumber)
{
    AddFieldsForm();
    // Also demands the base exception type itself: a missing form is not reported as a COM error.
    EXPECT_EQ(BaseExceptionMessage([&] { GetParam().run(nav); }), GetParam().message);
    // The one form there is must not be submitted in place of the missing one.
    EXPECT_EQ(browser->Log().Count("form[0].submit"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, MissingFormTest,
    ::testing::Values(MissingFormCase{"FieldValue", [](navorin::TNavorin& n) { (void)n.WebFormFieldValue(3, u"q"); },
                                      u"Form 3 not found"},
                      MissingFormCase{"SetFieldValue",
                                      [](navorin::TNavorin& n) { n.WebFormSetFieldValue(-1, u"q", u"v"); },
                                      u"Form -1 not found"},
                      MissingFormCase{"Submit", [](navorin::TNavorin& n) { n.WebFormSubmit(1); }, u"Form 1 not found"}),
    [](const auto& p) { return std::string(p.param.name); });

// Two forms, so that a submit of the wrong one would show. The call list holds the lookup and the
// submit alone: no field is read on the way.
TEST_F(FormsTest, SubmitCallsTheFormsSubmitOnce)
{
    doc->AddForm(u"a");
    auto second = doc->AddForm(u"b");
    nav.WebFormSubmit(1);
    EXPECT_EQ(second->submits, 1);
    EXPECT_EQ(doc->Form(0)->submits, 0);
    EXPECT_EQ(Calls(), (V{"browser.Document", "document.forms", "forms.item(I4 1, BSTR \"\")", "form[1].submit"}));
}

// The interface-cast error at each query of the form operations.
struct RefusalCase {
    // refuse makes one object of the page deny an interface; run is an operation that needs that
    // interface.
    const char* name;
    std::function<void(FakeDocument&)> refuse;
    std::function<void(navorin::TNavorin&)> run;
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public FormsTest, public ::testing::WithParamInterface<RefusalCase> {};

// A query refused by an object that is present must raise, and not pass for a missing form or
// field, which would read as empty.
TEST_P(RefusalTest, RaisesTheInterfaceCastError)
{
    // The form goes in first, because the refusals reach into form 0 and its fields.
    AddFieldsForm();
    GetParam().refuse(*doc);
    try {
        GetParam().run(nav);
        FAIL() << "nothing raised";
    } catch (const classlib::EIntfCastError& e) {
        // Another exception type is not caught here, and the framework then reports the case as
        // failed.
        EXPECT_EQ(e.Message(), u"Interface not supported");
    }
}

// Small operations shared by this table and the member table below. Each goes far enough into the
// page to reach the query or member that its rows break.
void RunNames(navorin::TNavorin& n) { n.WebFormNames(); }
void RunFields(navorin::TNavorin& n) { n.WebFormFields(u""); }
// A name that is not empty makes the lookup query IHTMLElementCollection2 and call namedItemOr,
// neither of which the empty name of RunFields touches.
void RunFieldsByName(navorin::TNavorin& n) { n.WebFormFields(u"fields"); }
void RunValue(navorin::TNavorin& n) { (void)n.WebFormFieldValue(0, u"q"); }
// Aims at the textarea, field 2, where the write has to query the textarea's interface.
void RunSetValue(navorin::TNavorin& n) { n.WebFormSetFieldValue(0, u"ta", u"v"); }
void RunSubmit(navorin::TNavorin& n) { n.WebFormSubmit(0); }

// The rows follow the path from document to collection, form, element and the tag's own interface.
// ElementFields refuses at the button, field 3, after three fields have passed. InputFields
// changes the kind of the field and not its tag: the element still says INPUT, so the operation
// goes on to ask for the input interface and must raise when it is denied.
INSTANTIATE_TEST_SUITE_P(
    Queries, RefusalTest,
    ::testing::Values(
        RefusalCase{"DocumentNames", [](FakeDocument& d) { d.Refuse(com::IHTMLDocument2::iid); }, RunNames},
        RefusalCase{"DocumentSubmit", [](FakeDocument& d) { d.Refuse(com::IHTMLDocument2::iid); }, RunSubmit},
        RefusalCase{"CollectionNames", [](FakeDocument& d) { d.Forms()->Refuse(com::IHTMLElementCollection::iid); },
                    RunNames},
        RefusalCase{"CollectionValue", [](FakeDocument& d) { d.Forms()->Refuse(com::IHTMLElementCollection::iid); },
                    RunValue},
        RefusalCase{"FormNames", [](FakeDocument& d) { d.Form(0)->Refuse(com::IHTMLFormElement::iid); }, RunNames},
        RefusalCase{"FormFields", [](FakeDocument& d) { d.Form(0)->Refuse(com::IHTMLFormElement::iid); }, RunFields},
        RefusalCase{"CollectionFieldsByName",
                    [](FakeDocument& d) { d.Forms()->Refuse(com::IHTMLElementCollection2::iid); }, RunFieldsByName},
        RefusalCase{"ElementFields", [](FakeDocument& d) { d.Form(0)->Field(3)->Refuse(com::IHTMLElement::iid); },
                    RunFields},
        RefusalCase{"ElementValue", [](FakeDocument& d) { d.Form(0)->Field(0)->Refuse(com::IHTMLElement::iid); },
                    RunValue},
        RefusalCase{"InputFields", [](FakeDocument& d) { d.Form(0)->Field(0)->kind = FieldKind::Other; }, RunFields},
        RefusalCase{"SelectFields", [](FakeDocument& d) { d.Form(0)->Field(1)->Refuse(com::IHTMLSelectElement::iid); },
                    RunFields},
        RefusalCase{"InputValue", [](FakeDocument& d) { d.Form(0)->Field(0)->Refuse(com::IHTMLInputElement::iid); },
                    RunValue},
        RefusalCase{"TextAreaSetValue",
                    [](FakeDocument& d) { d.Form(0)->Field(2)->Refuse(com::IHTMLTextAreaElement::iid); }, RunSetValue}),
    [](const auto& p) { return std::string(p.param.name); });

// The fault lets two items through and stops the third, so "a" and "b" are in the list when the
// error leaves. They stay beside the entry from before, unlike what a read had gathered when its
// control was destroyed, which is taken back.
TEST_F(FormsTest, FailureMidLoopKeepsWhatWasAppended)
{
    doc->AddForm(u"a");
    doc->AddForm(u"b");
    doc->AddForm(u"c");
    doc->Forms()->FailOn("item", Fault{com::E_ACCESSDENIED, u"Blocked by the page.\r\n", u"Forms", {}, 0, 2});
    nav.Forms().Add(u"earlier");
    const classlib::EOleSysError e = ExpectOleError([&] { nav.WebFormNames(); });
    // The full stop and the line break at the end of the description are cut off.
    EXPECT_EQ(e.Message(), u"Blocked by the page");
    EXPECT_EQ(e.ErrorCode(), com::E_ACCESSDENIED);
    EXPECT_EQ(e.Source(), u"Forms");
    EXPECT_EQ(Items(nav.Forms()), (S{u"earlier", u"a", u"b"}));
}

// Each element is compared with three tags, and the textarea's tag read works once: the INPUT
// comparison passes, the next one fails. Its name is therefore not added, and the list ends at
// "sel".
TEST_F(FormsTest, FieldFailureMidLoopKeepsEarlierFieldsAndStopsThere)
{
    auto form = AddFieldsForm();
    form->Field(2)->FailOn("tagName", Fault{com::E_FAIL, {}, {}, {}, 0, 1});
    const classlib::EOleSysError e = ExpectOleError([&] { nav.WebFormFields(u""); });
    EXPECT_EQ(e.Message(), u"Unspecified error") << "no description: the system text, trimmed";
    EXPECT_EQ(Items(nav.Fields()), (S{u"q", u"sel"}));
    // The button after the failed field is not even asked for.
    EXPECT_EQ(browser->Log().Count("form[0].item(I4 3, BSTR \"\")"), 0u);
}

// Each member of a form operation has its status tested.
struct MemberFailure {
    // target picks the object, member the call on it that fails, and run an operation that makes
    // that call.
    const char* name;
    std::function<Scripted&(FakeDocument&)> target;
    const char* member;
    std::function<void(navorin::TNavorin&)> run;
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const MemberFailure& c, std::ostream* os) { *os << c.name; }

class MemberFailureTest : public FormsTest, public ::testing::WithParamInterface<MemberFailure> {};

// A failing status must not be taken for an empty answer, whichever member gives it.
TEST_P(MemberFailureTest, RaisesTheComErrorWithTheDescription)
{
    AddFieldsForm();
    // The description ends in a mix of full stops and spaces. All of them have to go, not just the
    // last: "Member failed. . " becomes "Member failed".
    GetParam().target(*doc).FailOn(GetParam().member, Fault{com::E_UNEXPECTED, u"Member failed. . "});
    const classlib::EOleSysError e = ExpectOleError([&] { GetParam().run(nav); });
    EXPECT_EQ(e.Message(), u"Member failed");
    EXPECT_EQ(e.ErrorCode(), com::E_UNEXPECTED);
}

// These give objects of different types as the Scripted base that FailOn is called on, so that one
// table can hold them all. Those for the form and its fields need AddFieldsForm to have run.
Scripted& TheDocument(FakeDocument& d) { return d; }
Scripted& TheForms(FakeDocument& d) { return *d.Forms(); }
Scripted& TheForm(FakeDocument& d) { return *d.Form(0); }
Scripted& TheInput(FakeDocument& d) { return *d.Form(0)->Field(0); }
Scripted& TheButton(FakeDocument& d) { return *d.Form(0)->Field(3); }

// The name length occurs twice on purpose: on the collection it bounds the walk over the forms, on
// the form the walk over its fields. The id row aims at the button, so the three fields before it
// pass unharmed.
INSTANTIATE_TEST_SUITE_P(
    Members, MemberFailureTest,
    ::testing::Values(
        MemberFailure{"forms", TheDocument, "forms", RunNames}, MemberFailure{"length", TheForms, "length", RunNames},
        MemberFailure{"formName", TheForm, "name", RunNames}, MemberFailure{"formLength", TheForm, "length", RunFields},
        MemberFailure{"formItem", TheForm, "item", RunValue}, MemberFailure{"id", TheButton, "id", RunFields},
        MemberFailure{"fieldName", TheInput, "name", RunFields}, MemberFailure{"value", TheInput, "value", RunValue},
        MemberFailure{"putValue", TheInput, "put_value",
                      [](navorin::TNavorin& n) { n.WebFormSetFieldValue(0, u"q", u"x"); }},
        MemberFailure{"submit", TheForm, "submit", RunSubmit},
        MemberFailure{"formByName", TheForms, "namedItemOr", RunFieldsByName}),
    [](const auto& p) { return std::string(p.param.name); });

// Source, help file and help context must come through as the browser gave them; the message alone
// is trimmed, here of a full stop and a tab.
TEST_F(FormsTest, DocumentReadFailureCarriesTheExceptionInformation)
{
    doc->AddForm(u"a");
    browser->FailOn("Document", Fault{com::DISP_E_EXCEPTION, u"Document unavailable.\t", u"Browser", u"help.chm", 42});
    const classlib::EOleSysError e = ExpectOleError([&] { nav.WebFormNames(); });
    EXPECT_EQ(e.Message(), u"Document unavailable");
    EXPECT_EQ(e.ErrorCode(), com::DISP_E_EXCEPTION);
    EXPECT_EQ(e.Source(), u"Browser");
    EXPECT_EQ(e.HelpFile(), u"help.chm");
    EXPECT_EQ(e.HelpContext(), 42u);
    // The failure comes before the first form is reached, so nothing was added.
    EXPECT_EQ(nav.Forms().Count(), 0);
}

// A status with no description of its own, and the message that must stand in for one.
struct DocumentStatus {
    const char* name;
    com::HRESULT hr;
    const char16_t* message;
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const DocumentStatus& c, std::ostream* os) { *os << c.name; }

class DocumentStatusTest : public FormsTest, public ::testing::WithParamInterface<DocumentStatus> {};

// The test is for S_OK itself and not for success in the COM sense: S_FALSE is a success code, and
// it has to raise like the others.
TEST_P(DocumentStatusTest, AnyStatusButOkRaisesWithTheFallbackMessage)
{
    browser->FailOn("Document", Fault{GetParam().hr});
    const classlib::EOleSysError e = ExpectOleError([&] { (void)nav.WebFormGet(0); });
    EXPECT_EQ(e.Message(), GetParam().message);
    EXPECT_EQ(e.ErrorCode(), GetParam().hr);
}

// Known codes give the system's text without its full stop. A code that the system has no text for
// is written out as eight upper-case hexadecimal digits after "OLE error".
INSTANTIATE_TEST_SUITE_P(Statuses, DocumentStatusTest,
                         ::testing::Values(DocumentStatus{"SFalse", com::S_FALSE, u"Incorrect function"},
                                           DocumentStatus{"AccessDenied", com::E_ACCESSDENIED, u"Access is denied"},
                                           DocumentStatus{"Unknown", com::MakeHResult(0x8ABCDEF0u),
                                                          u"OLE error 8ABCDEF0"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace navorin::test
