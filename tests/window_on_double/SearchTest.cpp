/*
 * Presses the search button on fake pages and checks what the window does to their forms. A test
 * describes a page as a list of forms, showPage() builds it as the browser's document and
 * completes a navigation, which enables the button, and a click then runs the whole search before
 * it returns. Results are read from the fake forms, from the recorded message boxes and from the
 * browser's call log, which is cleared just before the click where the log matters.
 */
#include "tests/window_on_double/WindowFixture.h"

#include <QTest>

#include <algorithm>

namespace navorin::test {
namespace {

struct PageForm {
    std::u16string name;
    std::vector<std::u16string> fields;
};

class SearchTest : public WindowFixture {
protected:
    // Shows a page with these forms, each field holding "old", and completes it.
    void showPage(const std::vector<PageForm>& forms)
    {
        // The document has to be in place before the navigation completes, as the button is
        // enabled from then on.
        auto doc = browser->NewDocument();
        for (const PageForm& described : forms) {
            auto f = doc->AddForm(described.name);
            for (const std::u16string& field : described.fields) f->AddField(u"INPUT", {}, field, u"old");
        }
        completeNavigation();
        ASSERT_TRUE(form->bSearch->isEnabled());
    }

    // Looks in the browser's current document, so the reference is good only until the next page
    // is built.
    FakeForm& pageForm(std::size_t i) { return *browser->Document()->Form(i); }

    // The position of the first log entry that starts with prefix, or -1.
    std::ptrdiff_t firstCall(const std::vector<std::string>& calls, const std::string& prefix)
    {
        // rfind with position 0 can match only at the start of the entry, which makes it a test
        // for a prefix.
        const auto it =
            std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
        return it == calls.end() ? -1 : it - calls.begin();
    }
};

TEST_F(SearchTest, PutsTheTextIntoFieldQOfTheFirstFormAndSubmitsOnlyThatForm)
{
    // The first form is submitted in every row, even when it has no q; a q in a later form then
    // keeps "old". An empty search box is no reason to stop either: q becomes empty and the form
    // is sent.
    const struct {
        const char* what;
        std::vector<PageForm> forms;
        QString text;
    } cases[] = {
        {"one search form", {{u"f", {u"q"}}}, QStringLiteral("B\u00fasqueda \u00f1and\u00fa \u20ac")},
        {"empty search box", {{u"f", {u"q"}}}, QString()},
        {"first form without a name", {{u"", {u"x", u"q"}}}, QStringLiteral("hola")},
        {"several forms with q", {{u"a", {u"q"}}, {u"b", {u"q"}}}, QStringLiteral("hola")},
        {"names equal but for case", {{u"s", {u"q"}}, {u"S", {u"q"}}}, QStringLiteral("hola")},
        {"first form without q", {{u"a", {u"x"}}, {u"b", {u"q"}}}, QStringLiteral("hola")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        showPage(c.forms);
        form->eSearch->setText(c.text);
        form->bSearch->click();
        EXPECT_TRUE(RecordedBoxes().empty());
        for (std::size_t i = 0; i < c.forms.size(); ++i) {
            SCOPED_TRACE(i);
            FakeForm& f = pageForm(i);
            EXPECT_EQ(f.submits, i == 0 ? 1 : 0);
            for (std::size_t j = 0; j < c.forms[i].fields.size(); ++j) {
                // Only q in form 0 may change. In the row with x and q, field 0 keeps "old" and
                // field 1 gets the text.
                const bool filled = i == 0 && c.forms[i].fields[j] == u"q";
                EXPECT_EQ(f.Field(j)->value, filled ? c.text.toStdU16String() : u"old");
            }
        }
    }
}

TEST_F(SearchTest, GathersNamesAndFieldsThenSetsAndSubmits)
{
    showPage({{u"f", {u"x", u"q"}}});
    form->eSearch->setText(QStringLiteral("hola"));
    // Drops the calls made while the page was built and loaded, so the positions below belong to
    // the click.
    browser->Log().Clear();
    form->bSearch->click();
    const std::vector<std::string> calls = browser->Log().Calls();
    const auto names = firstCall(calls, "form[0].name");
    const auto fields = firstCall(calls, "form[0][");
    const auto set = firstCall(calls, "form[0][1].put_value(BSTR \"hola\")");
    const auto submit = firstCall(calls, "form[0].submit");
    // These checks come first because a missing call is -1, which would pass as earlier than any
    // other in the comparisons below.
    ASSERT_GE(names, 0);
    ASSERT_GE(fields, 0);
    ASSERT_GE(set, 0);
    ASSERT_GE(submit, 0);
    EXPECT_LT(names, fields);
    // The put_value entry starts with "form[0][" too, so a strictly smaller position means a field
    // was used before the write.
    EXPECT_LT(fields, set);
    EXPECT_LT(set, submit);
    EXPECT_EQ(browser->Log().Count("form[0].submit"), 1u);
    EXPECT_EQ(firstCall(calls, "form[0][0].put_value"), -1);
}

TEST_F(SearchTest, APageWithoutFormsShowsTheListIndexErrorAndSubmitsNothing)
{
    // Gets the start page load out of the way, so that it cannot replace the document made next.
    form->show();
    QCoreApplication::sendPostedEvents(form.get());
    browser->NewDocument();
    completeNavigation();
    ASSERT_TRUE(form->bSearch->isEnabled());
    browser->Log().Clear();

    QTest::mouseClick(form->bSearch, Qt::LeftButton);

    ASSERT_EQ(RecordedBoxes().size(), 1u);
    // The 0 is the index of the first form, asked of an empty list.
    EXPECT_EQ(RecordedBoxes()[0].text, QStringLiteral("List index out of bounds (0)"));
    EXPECT_EQ(RecordedBoxes()[0].caption, QStringLiteral("window_on_double_tests"));
    EXPECT_EQ(firstCall(browser->Log().Calls(), "form["), -1);
    EXPECT_TRUE(form->pLoading->isHidden());
    EXPECT_TRUE(form->bSearch->isEnabled());
}

TEST_F(SearchTest, AFailingStepStopsTheSearchAndShowsItsMessage)
{
    form->show();
    QCoreApplication::sendPostedEvents(form.get());
    showPage({{u"f", {u"q"}}});
    Fault readOnly;
    readOnly.description = u"Campo de solo lectura";
    // The write to q comes before the submit, so a failure here must leave the form unsent.
    pageForm(0).Field(0)->FailOn("put_value", readOnly);

    QTest::mouseClick(form->bSearch, Qt::LeftButton);

    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, QStringLiteral("Campo de solo lectura."));
    EXPECT_EQ(pageForm(0).submits, 0);
    // The program goes on: the next click searches again.
    pageForm(0).Field(0)->ClearFault("put_value");
    QTest::mouseClick(form->bSearch, Qt::LeftButton);
    EXPECT_EQ(pageForm(0).submits, 1);
}

TEST_F(SearchTest, TheKeyboardPressesTheButtonWhenItHasTheFocus)
{
    showPage({{u"f", {u"q"}}});
    // A button is pressed when Space goes down and clicks when it comes up; keyClick sends both.
    QTest::keyClick(form->bSearch, Qt::Key_Space);
    EXPECT_EQ(pageForm(0).submits, 1);
}

}  // namespace
}  // namespace navorin::test
