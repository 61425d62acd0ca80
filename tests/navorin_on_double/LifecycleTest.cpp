/*
 * Tests the state a TNavorin owns: three string lists, read through Forms, Fields and Links and
 * replaced through the matching setters, and what its operations do when it is built on a null
 * browser. The plain tests build their own object, while those on NavorinTest use that fixture's
 * nav and doc. Two parameterised suites run one body over a table, the first holding pointers to a
 * list's accessor and setter, the second a callable per operation. Lists are compared by address
 * as well as by content, since replacing a list object is the setters' job and must not happen in
 * Clear.
 */
#include "Fixture.h"

#include <filesystem>
#include <functional>
#include <ostream>

namespace navorin::test {
namespace {

using navorin::TNavorin;

// A list that says when it is freed.
class WatchedList final : public classlib::TStringList {
public:
    // The vector is held by reference and written from the destructor, so it has to outlive the
    // list.
    explicit WatchedList(std::vector<std::string>& freed, std::string name) : freed_(freed), name_(std::move(name)) {}
    // Names are appended at the moment of destruction, so the vector's order is the order in which
    // the lists were freed.
    ~WatchedList() override { freed_.push_back(name_); }

private:
    std::vector<std::string>& freed_;
    std::string name_;
};

TEST(TNavorinLifecycle, NewObjectHasThreeDistinctEmptyListsAndClearKeepsThem)
{
    auto browser = FakeBrowser::Make();
    TNavorin nav(browser.get());
    EXPECT_EQ(nav.Forms().Count(), 0);
    EXPECT_EQ(nav.Fields().Count(), 0);
    EXPECT_EQ(nav.Links().Count(), 0);
    // Inequality does not carry over from pair to pair, so all three pairs are compared: a list
    // shared by Forms and Links would pass the first two checks.
    EXPECT_NE(&nav.Forms(), &nav.Fields());
    EXPECT_NE(&nav.Fields(), &nav.Links());
    EXPECT_NE(&nav.Forms(), &nav.Links());
    // The address is taken before Clear, so a Clear that swapped in a new empty list would be
    // caught even though the count would still be 0.
    classlib::TStrings* forms = &nav.Forms();
    EXPECT_NO_THROW(nav.Clear());
    EXPECT_EQ(&nav.Forms(), forms);
    EXPECT_EQ(nav.Forms().Count(), 0);
    EXPECT_TRUE(browser->Log().Entries().empty()) << "neither constructor nor Clear may touch the control";
}

TEST(TNavorinLifecycle, ListsAreUnsortedAndKeepDuplicatesAndEmptyStrings)
{
    TNavorin nav(nullptr);
    for (const char16_t* s : {u"b", u"a", u"", u"b"}) nav.Forms().Add(s);
    EXPECT_EQ(Items(nav.Forms()), (std::vector<UnicodeString>{u"b", u"a", u"", u"b"}));
    // Sorted, the items would be the empty string, a, b, b, with a at 1 as well. The order is
    // therefore proved by the check above, and this one shows only that the lookup ignores case.
    EXPECT_EQ(nav.Forms().IndexOf(u"A"), 1);
}

TEST(TNavorinLifecycle, ClearEmptiesTheSameListObjectsAndLeavesTheControlAlone)
{
    auto browser = FakeBrowser::Make();
    TNavorin nav(browser.get());
    nav.Forms().Add(u"f");
    nav.Fields().Add(u"x");
    nav.Links().Add(u"http://a/");
    // Bound before Clear and read after it: the counts below are those of the original objects,
    // which callers may still be holding.
    classlib::TStrings& forms = nav.Forms();
    classlib::TStrings& fields = nav.Fields();
    classlib::TStrings& links = nav.Links();
    nav.Clear();
    EXPECT_EQ(forms.Count(), 0);
    EXPECT_EQ(fields.Count(), 0);
    EXPECT_EQ(links.Count(), 0);
    EXPECT_EQ(&nav.Forms(), &forms);
    EXPECT_TRUE(browser->Log().Entries().empty());
}

TEST(TNavorinLifecycle, DestructionFreesLinksFieldsFormsAndLeavesTheControlAndPage)
{
    // Declared outside the inner scope, because the lists write their names into it while nav is
    // being destroyed.
    std::vector<std::string> freed;
    auto browser = FakeBrowser::Make();
    auto doc = browser->NewDocument();
    doc->Body()->SetInnerHTML(u"<p>page</p>");
    {
        TNavorin nav(browser.get());
        // Each setter returns the list it replaces. The result is dropped here, so the original
        // list dies at once, and being no WatchedList it leaves no entry in freed.
        nav.SetForms(std::make_unique<WatchedList>(freed, "forms"));
        nav.SetFields(std::make_unique<WatchedList>(freed, "fields"));
        nav.SetLinks(std::make_unique<WatchedList>(freed, "links"));
        // Drops what the set-up logged, so that an entry found after the scope can only come from
        // the destructor.
        browser->Log().Clear();
    }
    // The reverse of the order in which the lists were set above, so freeing them in order of
    // assignment would fail.
    EXPECT_EQ(freed, (std::vector<std::string>{"links", "fields", "forms"}));
    EXPECT_TRUE(browser->Log().Entries().empty());
    EXPECT_EQ(browser->Document(), doc);
    EXPECT_EQ(doc->Body()->innerHTML, u"<p>page</p>");
}

using ListAccess = classlib::TStrings& (TNavorin::*)() const;
using ListWrite = std::unique_ptr<classlib::TStrings> (TNavorin::*)(std::unique_ptr<classlib::TStrings>);

// One list as a table row. The name serves twice: as the suffix of the test's name and as the word
// the refusal of a null list must contain.
struct ListProperty {
    const char* name;
    ListAccess read;
    ListWrite write;
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const ListProperty& c, std::ostream* os) { *os << c.name; }

class ListPropertyTest : public ::testing::TestWithParam<ListProperty> {};

TEST_P(ListPropertyTest, WriteStoresTheGivenListAndHandsBackThePreviousOne)
{
    TNavorin nav(nullptr);
    // The outer parentheses are needed because a call binds tighter than the member pointer
    // operator.
    classlib::TStrings& before = (nav.*GetParam().read)();
    before.Add(u"old");
    auto mine = std::make_unique<classlib::TStringList>();
    mine->Add(u"mine");
    // The address must be read before the move, which leaves mine empty.
    classlib::TStrings* raw = mine.get();
    std::unique_ptr<classlib::TStrings> previous = (nav.*GetParam().write)(std::move(mine));
    EXPECT_EQ(&(nav.*GetParam().read)(), raw);
    // ASSERT and not EXPECT, because the next check dereferences previous.
    ASSERT_EQ(previous.get(), &before);
    EXPECT_EQ(Items(*previous), std::vector<UnicodeString>{u"old"}) << "the previous list is handed back whole";
    // Ties the setter to Clear: the count of 1 falls to 0 only if Clear works on the list now
    // stored, not on the one handed back.
    nav.Clear();
    EXPECT_EQ(raw->Count(), 0) << "Clear empties the written list";
}

TEST_P(ListPropertyTest, NullListIsRefusedAndTheListStays)
{
    TNavorin nav(nullptr);
    classlib::TStrings& before = (nav.*GetParam().read)();
    // The text is searched for the property's name, not compared whole, so the rest of the wording
    // may change. With the Fields row, for example, it has to contain "Fields".
    const UnicodeString message = BaseExceptionMessage([&] { (void)(nav.*GetParam().write)(nullptr); });
    EXPECT_NE(message.find(classlib::FromSystemCodePage(GetParam().name)), UnicodeString::npos) << Utf8(message);
    // The refusal must come before the stored list is given up, or the object would be left
    // without one.
    EXPECT_EQ(&(nav.*GetParam().read)(), &before);
}

INSTANTIATE_TEST_SUITE_P(Properties, ListPropertyTest,
                         ::testing::Values(ListProperty{"Forms", &TNavorin::Forms, &TNavorin::SetForms},
                                           ListProperty{"Fields", &TNavorin::Fields, &TNavorin::SetFields},
                                           ListProperty{"Links", &TNavorin::Links, &TNavorin::SetLinks}),
                         [](const auto& p) { return std::string(p.param.name); });

// Gathering appends to whatever list is stored: "kept" stays at index 0 and the field's name
// follows it. A caller who wants only the new names has to clear first.
TEST_F(NavorinTest, WrittenFieldsListIsTheOneWebFormFieldsAddsTo)
{
    doc->AddForm(u"f")->AddField(u"INPUT", u"", u"q");
    auto mine = std::make_unique<classlib::TStringList>();
    mine->Add(u"kept");
    classlib::TStrings* raw = mine.get();
    nav.SetFields(std::move(mine));
    nav.WebFormFields(u"");
    EXPECT_EQ(&nav.Fields(), raw);
    EXPECT_EQ(Items(*raw), (std::vector<UnicodeString>{u"kept", u"q"}));
}

// A form without a name still adds an empty string, so after one gathering the index in the list
// equals the index in the collection. A second gathering adds three more entries, six in all, and
// does not replace the first three.
TEST_F(NavorinTest, TwoWebFormNamesAccumulateInCollectionOrder)
{
    doc->AddForm(u"first");
    doc->AddForm(u"");
    doc->AddForm(u"third");
    nav.WebFormNames();
    EXPECT_EQ(Items(nav.Forms()), (std::vector<UnicodeString>{u"first", u"", u"third"}));
    nav.WebFormNames();
    EXPECT_EQ(Items(nav.Forms()), (std::vector<UnicodeString>{u"first", u"", u"third", u"first", u"", u"third"}));
}

// Without a browser control: what gathers or changes does nothing, reads give their
// empty result, and what must reach a form or start a command raises.
struct NoBrowserCase {
    const char* name;
    // May hold checks of its own, as the rows for reads do: a result has to be tested inside,
    // since nothing is returned.
    std::function<void(TNavorin&)> run;
    const char16_t* message;  // nullptr: nothing raised
};

// Printed by its name, in a failure message, not as raw bytes.
void PrintTo(const NoBrowserCase& c, std::ostream* os) { *os << c.name; }

class NoBrowserTest : public ::testing::TestWithParam<NoBrowserCase> {};

TEST_P(NoBrowserTest, BehavesAsChosen)
{
    TNavorin nav(nullptr);
    // One item in each list makes both mistakes visible: an operation that clears first and one
    // that adds something.
    nav.Forms().Add(u"f");
    nav.Fields().Add(u"x");
    nav.Links().Add(u"l");
    const NoBrowserCase& c = GetParam();
    if (c.message) {
        // The message is compared whole, so the table below fixes the exact wording.
        EXPECT_EQ(BaseExceptionMessage([&] { c.run(nav); }), c.message);
    } else {
        EXPECT_NO_THROW(c.run(nav));
    }
    EXPECT_EQ(Items(nav.Forms()), std::vector<UnicodeString>{u"f"});
    EXPECT_EQ(Items(nav.Fields()), std::vector<UnicodeString>{u"x"});
    EXPECT_EQ(Items(nav.Links()), std::vector<UnicodeString>{u"l"});
}

// A row with nullptr must run quietly, the others must raise exactly the text given. For calls
// that take an index the text repeats it, so index 2 gives "Form 2 not found"; WebFormFields takes
// a name, and its text here says form 0.
INSTANTIATE_TEST_SUITE_P(
    Operations, NoBrowserTest,
    ::testing::Values(NoBrowserCase{"WebFormNames", [](TNavorin& n) { n.WebFormNames(); }, nullptr},
                      NoBrowserCase{"WebLinks", [](TNavorin& n) { n.WebLinks(); }, nullptr},
                      NoBrowserCase{"WebLoadHTML", [](TNavorin& n) { n.WebLoadHTML(u"<p>x</p>"); }, nullptr},
                      NoBrowserCase{"WebAddHTML", [](TNavorin& n) { n.WebAddHTML(u"<p>x</p>"); }, nullptr},
                      NoBrowserCase{"WebFormGet", [](TNavorin& n) { EXPECT_FALSE(n.WebFormGet(0)); }, nullptr},
                      NoBrowserCase{"WebHTMLCode", [](TNavorin& n) { EXPECT_EQ(n.WebHTMLCode(), u""); }, nullptr},
                      NoBrowserCase{"WebContent", [](TNavorin& n) { EXPECT_EQ(n.WebContent(), u""); }, nullptr},
                      NoBrowserCase{"WebFormFields", [](TNavorin& n) { n.WebFormFields(u"f"); }, u"Form 0 not found"},
                      NoBrowserCase{"WebFormFieldValue", [](TNavorin& n) { (void)n.WebFormFieldValue(2, u"q"); },
                                    u"Form 2 not found"},
                      NoBrowserCase{"WebFormSetFieldValue", [](TNavorin& n) { n.WebFormSetFieldValue(1, u"q", u"v"); },
                                    u"Form 1 not found"},
                      NoBrowserCase{"WebFormSubmit", [](TNavorin& n) { n.WebFormSubmit(0); }, u"Form 0 not found"},
                      NoBrowserCase{"WebPrintWithDialog", [](TNavorin& n) { n.WebPrintWithDialog(); },
                                    u"Cannot print: there is no browser control"},
                      NoBrowserCase{"WebPrintWithoutDialog", [](TNavorin& n) { n.WebPrintWithoutDialog(); },
                                    u"Cannot print: there is no browser control"},
                      NoBrowserCase{"WebPrintPreview", [](TNavorin& n) { n.WebPrintPreview(); },
                                    u"Cannot show the print preview: there is no browser control"},
                      NoBrowserCase{"WebPrintPageSetup", [](TNavorin& n) { n.WebPrintPageSetup(); },
                                    u"Cannot show the page setup: there is no browser control"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TNavorinLifecycle, SaveWithoutBrowserCreatesNoFile)
{
    const auto path = std::filesystem::temp_directory_path() / "navorin-no-browser-save.html";
    // A file left by an earlier run would make the last check fail. Removing a path that does not
    // exist is no error.
    std::filesystem::remove(path);
    TNavorin nav(nullptr);
    EXPECT_NO_THROW(nav.WebSaveAsHTML(classlib::FromSystemCodePage(path.string())));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace navorin::test
