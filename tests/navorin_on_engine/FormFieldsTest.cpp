// The form operations added beside the class's own, on the real engine: each
// operation's main paths, the errors that name form, field and page, and the
// values a field refuses.
#include "tests/navorin_on_engine/FormPages.h"

#include <QTemporaryDir>

namespace navorin::test {
namespace {

using classlib::TStringList;
using classlib::UnicodeString;
using detail::ErrorOf;
using detail::FormsOnEngine;
using S = std::vector<UnicodeString>;

using FormFields = FormsOnEngine;

// Numbers count from 0 in the order the page holds its forms, and its fields within a form. Form 1
// counts hidden inputs, each radio button and each select as one field, so csrf is 0, title 1 and
// qty 2. The three radios take 7 to 9, colour and tags 10 and 11, and the button with only the id
// plain is 12.
TEST_F(FormFields, FormsAreFoundByIdOrNameAndFieldsByNameOrId)
{
    ASSERT_TRUE(loadObjectForm());
    struct Case {
        // Streamed into the failed expectation, so a failure in the shared loop names its case.
        const char* what;
        std::function<int()> find;
        int expected;
    };
    // Two buttons carry the name action, at 15 and 16, and the lookup answers with the first. The
    // lambdas hold references into the test, so they must run before it ends.
    const Case cases[] = {
        {"a form by name", [&] { return nav().WebFormNumber(u"search"); }, 0},
        {"a form by id, having no name", [&] { return nav().WebFormNumber(u"object_form"); }, 1},
        {"a field by name", [&] { return nav().WebFormFieldNumber(1, u"qty"); }, 2},
        {"a field by id", [&] { return nav().WebFormFieldNumber(1, u"id_qty"); }, 2},
        {"a button by id", [&] { return nav().WebFormFieldNumber(1, u"plain"); }, 12},
        {"a button by name", [&] { return nav().WebFormFieldNumber(1, u"action"); }, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(c.find(), c.expected) << c.what;
    // An empty name is no error here and selects form 0, whose one field is q, hence the count of
    // 1.
    nav().WebFormFields(u"");
    EXPECT_EQ(nav().Fields().Count(), 1) << "the class's own lookup still gathers form 0's fields";
}

TEST_F(FormFields, ReadsCheckedStatesRadioGroupsAndOptions)
{
    ASSERT_TRUE(loadObjectForm());
    // Both answers differ from each other as the page loads: in_stock has no checked attribute and
    // gift has one. Asking for gift by its id covers the second way to name a field.
    EXPECT_FALSE(nav().WebFormFieldChecked(1, u"in_stock"));
    EXPECT_TRUE(nav().WebFormFieldChecked(1, u"id_gift"));
    EXPECT_EQ(nav().WebFormRadioValue(1, u"size"), u"s");
    TStringList values;
    TStringList labels;
    // The two lists are filled in parallel, so a value and its label share an index. The third
    // option sits in an optgroup and its markup has extra spaces. Its label must come back with
    // the spaces collapsed and without the group's own label.
    nav().WebFormFieldOptions(1, u"colour", values, labels);
    EXPECT_EQ(Items(values), (S{u"r", u"g", u"b"}));
    EXPECT_EQ(Items(labels), (S{u"Red", u"Green", u"Dark blue"})) << "an option's label as a person reads it";
    nav().WebFormFieldChosen(1, u"tags", values);
    EXPECT_EQ(Items(values), (S{u"a"}));
    // No option of colour is marked selected, and a browser shows the first option of a drop-down
    // select in that case. The answer is therefore r and not an empty list. The call also replaces
    // the a left in the list by the previous read.
    nav().WebFormFieldChosen(1, u"id_colour", values);
    EXPECT_EQ(Items(values), (S{u"r"})) << "a single select with none marked shows its first";
    // Values and labels cannot share one list, so the call raises. The refusal must come before
    // anything is cleared, which is why the r from the previous read is still there afterwards.
    EXPECT_NE(ErrorOf([&] { nav().WebFormFieldOptions(1, u"colour", values, values); }), "");
    EXPECT_EQ(Items(values), (S{u"r"})) << "a refused call leaves the list";
}

TEST_F(FormFields, SettersChangeWhatTheyNameAndNothingElse)
{
    ASSERT_TRUE(loadObjectForm());
    TStringList chosen;
    nav().WebFormSetFieldChecked(1, u"in_stock", true);
    nav().WebFormSetFieldChecked(1, u"gift", false);
    EXPECT_TRUE(nav().WebFormFieldChecked(1, u"in_stock"));
    EXPECT_FALSE(nav().WebFormFieldChecked(1, u"gift"));
    // Setting a state must not be a blind toggle: a second click on the box would clear it again.
    nav().WebFormSetFieldChecked(1, u"in_stock", true);
    EXPECT_TRUE(nav().WebFormFieldChecked(1, u"in_stock")) << "checking a checked box leaves it checked";

    nav().WebFormChooseRadio(1, u"size", u"l");
    EXPECT_EQ(nav().WebFormRadioValue(1, u"size"), u"l");
    nav().WebFormChooseRadio(1, u"size", u"m");
    EXPECT_EQ(nav().WebFormRadioValue(1, u"size"), u"m") << "one button of the group at a time";
    // Reading the field by name gives the first radio of that name, whose value is s whichever
    // button is checked. Had choosing m been done by writing a value, this would read m.
    // WebFormRadioValue is the call that tells which button is chosen.
    EXPECT_EQ(nav().WebFormFieldValue(1, u"size"), u"s") << "no radio's value was rewritten";

    // The label is matched after its spaces are collapsed, so Dark blue finds the option written
    // with extra ones and selects value b. Without the last argument, as in the next choice, the
    // text is matched against option values.
    nav().WebFormChooseOption(1, u"colour", u"Dark blue", navorin::TOptionMatch::omLabel);
    EXPECT_EQ(nav().WebFormFieldValue(1, u"colour"), u"b");
    nav().WebFormChooseOption(1, u"colour", u"g");
    EXPECT_EQ(nav().WebFormFieldValue(1, u"colour"), u"g");

    // Added as c then b on purpose. The read below gives b then c, so chosen options come back in
    // the page's order and not in the order they were asked for.
    TStringList several;
    several.Add(u"c");
    several.Add(u"b");
    nav().WebFormChooseOptions(1, u"tags", several);
    nav().WebFormFieldChosen(1, u"tags", chosen);
    EXPECT_EQ(Items(chosen), (S{u"b", u"c"})) << "exactly those, the one chosen before left";
    // On a multiple select a single choice replaces the whole selection: b and c are dropped and
    // only a, the value behind Alpha, stays.
    nav().WebFormChooseOption(1, u"tags", u"Alpha", navorin::TOptionMatch::omLabel);
    nav().WebFormFieldChosen(1, u"tags", chosen);
    EXPECT_EQ(Items(chosen), (S{u"a"}));
    // An empty list is a valid request that clears the select, not a call without effect.
    nav().WebFormChooseOptions(1, u"tags", TStringList());
    nav().WebFormFieldChosen(1, u"tags", chosen);
    EXPECT_EQ(chosen.Count(), 0) << "an empty choice leaves a multiple select with none";
}

// The cases run in order on one loaded page. The first value mixes quotes, a closing script tag, a
// backslash, a line separator and a character outside the 16-bit range, all of which must survive
// the way into the page and back. The last case empties the title that the first one filled, so an
// empty value counts as a value to set.
TEST_F(FormFields, FillFieldTakesEachKindItCanSetAndReadsBackExactly)
{
    ASSERT_TRUE(loadObjectForm());
    struct Case {
        const char16_t* field;
        UnicodeString value;
    };
    const Case cases[] = {
        {u"title", u"say \"hi\" </script> \\ \u2028 \U0001F600"},
        {u"id_qty", u"12"},
        {u"qty", u"-3.5"},
        {u"when", u"2026-03-05"},
        {u"notes", u"two\nlines"},
        {u"csrf", u"other-token"},
        {u"colour", u"b"},
        {u"title", u""},
    };
    // ErrorOf gives an empty string when nothing is raised, so the first check means the fill was
    // accepted and the second that the page holds exactly that text.
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { nav().WebFormFillField(1, c.field, c.value); }), "") << Utf8(c.field);
        EXPECT_EQ(nav().WebFormFieldValue(1, c.field), c.value) << Utf8(c.field);
    }
}

// Every refusal says which form and field, on which page, and why.
TEST_F(FormFields, EachSetterRefusesWhatItCannotDoNamingFormFieldAndPage)
{
    ASSERT_TRUE(loadObjectForm());
    const std::string page = server().url("/add.html");
    const std::string field = "Field \"%s\" of form 1 of the page " + page;
    // Builds the start of a message for one field by putting its name in place of the marker. It
    // works on a copy, so the pattern can be used again for the next case. For qty the result
    // begins: Field "qty" of form 1 of the page.
    const auto at = [&](const char* name) {
        std::string f = field;
        return f.replace(f.find("%s"), 2, name);
    };
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string message;
    };
    // Both values are real options of colour, so the only ground for refusing them is that a
    // single select takes one choice.
    TStringList two;
    two.Add(u"r");
    two.Add(u"g");
    // The read-back texts follow from how HTML controls clean a value. A number input turns twelve
    // into an empty string, a date input accepts only year-month-day, and a one-line text drops
    // the line end, so a, line end, b becomes ab. The form is looked up before the field, and the
    // field before its kind is judged, so each message names the first thing that fails.
    const Case cases[] = {
        {"no such form", [&] { nav().WebFormFillField(3, u"title", u"x"); },
         "Form 3 not found: the page " + page + " has 2 forms"},
        {"a negative form", [&] { nav().WebFormSetFieldChecked(-1, u"in_stock", true); },
         "Form -1 not found: the page " + page + " has 2 forms"},
        {"no form of that name or id", [&] { (void)nav().WebFormNumber(u"objectform"); },
         "No form has the name or id \"objectform\": the page " + page + " has 2 forms"},
        {"a misspelt field", [&] { nav().WebFormFillField(1, u"titel", u"x"); },
         "Field \"titel\" not found: form 1 of the page " + page + " has no field of that name or id"},
        {"an empty field name", [&] { nav().WebFormSetFieldChecked(1, u"", true); },
         "Field \"\" not found: form 1 of the page " + page + " has no field of that name or id"},
        {"no such field to find", [&] { (void)nav().WebFormFieldNumber(1, u"nothing"); },
         "Field \"nothing\" not found: form 1 of the page " + page + " has no field of that name or id"},
        {"twelve in a number", [&] { nav().WebFormFillField(1, u"qty", u"twelve"); },
         at("qty") + " does not take the value \"twelve\": it reads back \"\""},
        {"a date as a person writes it", [&] { nav().WebFormFillField(1, u"when", u"05/03/2026"); },
         at("when") + " does not take the value \"05/03/2026\": it reads back \"\""},
        {"a line end in a one-line field", [&] { nav().WebFormFillField(1, u"title", u"a\nb"); },
         at("title") + " does not take the value \"a\nb\": it reads back \"ab\""},
        {"a value no option has", [&] { nav().WebFormFillField(1, u"colour", u"Green"); },
         at("colour") + " does not take the value \"Green\": it reads back \"\""},
        {"a checkbox filled", [&] { nav().WebFormFillField(1, u"in_stock", u"true"); },
         at("in_stock") + " is a checkbox, which WebFormFillField does not apply to"},
        {"a submit button filled", [&] { nav().WebFormFillField(1, u"_save", u"x"); },
         at("_save") + " is an input of type submit, which WebFormFillField does not apply to"},
        {"a text checked", [&] { nav().WebFormSetFieldChecked(1, u"title", true); },
         at("title") + " is an input of type text, which WebFormSetFieldChecked does not apply to"},
        {"a radio set as a checkbox", [&] { nav().WebFormSetFieldChecked(1, u"size", true); },
         at("size") + " is a radio button, which WebFormSetFieldChecked does not apply to"},
        {"a text area read as checked", [&] { (void)nav().WebFormFieldChecked(1, u"notes"); },
         at("notes") + " is a text area, which WebFormFieldChecked does not apply to"},
        {"a radio value that none has", [&] { nav().WebFormChooseRadio(1, u"size", u"xl"); },
         "Radio group \"size\" of form 1 of the page " + page +
             " has no button whose value is \"xl\" (its values: \"s\", \"m\", \"l\")"},
        {"no such radio group", [&] { nav().WebFormChooseRadio(1, u"sizes", u"m"); },
         "Radio group \"sizes\" not found: form 1 of the page " + page + " has no radio button of that name"},
        {"a checkbox as a radio group", [&] { (void)nav().WebFormRadioValue(1, u"gift"); },
         at("gift") + " is a checkbox, which WebFormRadioValue does not apply to"},
        {"a label chosen as a value", [&] { nav().WebFormChooseOption(1, u"colour", u"Green"); },
         at("colour") +
             " has no option whose value is \"Green\" (its options: \"r\" Red, \"g\" Green, \"b\" Dark blue)"},
        {"a value chosen as a label", [&] { nav().WebFormChooseOption(1, u"colour", u"g", TOptionMatch::omLabel); },
         at("colour") + " has no option whose label is \"g\" (its options: \"r\" Red, \"g\" Green, \"b\" Dark blue)"},
        {"two choices for a single select", [&] { nav().WebFormChooseOptions(1, u"colour", two); },
         at("colour") + " is a select, which takes one choice, not 2"},
        {"options of a text", [&] { nav().WebFormChooseOption(1, u"title", u"x"); },
         at("title") + " is an input of type text, which WebFormChooseOption does not apply to"},
    };
    // Every case runs on the same page, one after another, so a refused call must leave nothing
    // behind that would change a later message.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.run), c.message) << c.what;
    // Filling colour with Green read back an empty string, so for r to be found here the earlier
    // choice must have been put back after that refusal.
    EXPECT_EQ(nav().WebFormFieldValue(1, u"colour"), u"r") << "a refused choice changed nothing";
    EXPECT_FALSE(nav().WebFormFieldChecked(1, u"in_stock"));
}

TEST_F(FormFields, NoFormAtAllAndNoControl)
{
    ASSERT_TRUE(loadPage("/none.html", "<html><body><p>no forms</p></body></html>"));
    // Form 0 is missing as well when the page has no forms, and the message then counts 0.
    EXPECT_EQ(ErrorOf([&] { nav().WebFormChooseRadio(0, u"size", u"m"); }),
              "Form 0 not found: the page " + server().url("/none.html") + " has 0 forms");
    // An object built on a null control can still be called. The form operation raises and has no
    // page address to give in its message.
    navorin::TNavorin none(nullptr);
    EXPECT_EQ(ErrorOf([&] { none.WebFormFillField(0, u"q", u"x"); }), "Form 0 not found: there is no browser control");
    TStringList texts;
    texts.Add(u"kept");
    // No exception is expected here, in contrast to the form call above. The list keeps its item
    // instead of being emptied.
    none.WebLinkTexts(texts);
    EXPECT_EQ(Items(texts), (S{u"kept"})) << "as WebLinks, no control leaves the lists";
}

// The class's own setter keeps its silent ways beside the checked one.
TEST_F(FormFields, TheClassesOwnSetterStaysAsItWas)
{
    ASSERT_TRUE(loadObjectForm());
    // Neither of these calls is wrapped in ErrorOf, so an exception from one would fail the test.
    // The number input drops twelve and reads back empty, and the misspelt titel matches no field
    // and is passed over.
    nav().WebFormSetFieldValue(1, u"qty", u"twelve");
    nav().WebFormSetFieldValue(1, u"titel", u"x");
    EXPECT_EQ(nav().WebFormFieldValue(1, u"qty"), u"");
    // A checkbox keeps its value, the text it would send, apart from its checked state. Writing
    // true changes only the first, as the two checks below show.
    nav().WebFormSetFieldValue(1, u"in_stock", u"true");
    EXPECT_FALSE(nav().WebFormFieldChecked(1, u"in_stock")) << "a value written is no check";
    EXPECT_EQ(nav().WebFormFieldValue(1, u"in_stock"), u"true");
}

}  // namespace
}  // namespace navorin::test
