/*
 * Runs TNavorin against pages that a test server hands to a real web engine, and checks both what
 * comes back and how many round trips to the page it took. The tests share one pattern: load a
 * page, call through the fixture's single TNavorin, then read the result from a return value, from
 * its string lists or from what the server received. The lists outlive a call, so several tests
 * fill them beforehand to see whether an operation appends or replaces. Later tests cover blocking
 * calls, where a timer or event handler set up beforehand has to act while the call is still
 * running.
 */
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/RoundTripBudgets.h"
#include "tests/support/StringItems.h"
#include <navorin/classlib/OleError.h>
#include <navorin/page_automation/Navorin.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <functional>
#include <iterator>

namespace navorin::test {
namespace {

using classlib::UnicodeString;
using S = std::vector<UnicodeString>;

class NavorinEngine : public EngineTest {
protected:
    // Made on first use and then kept for the whole test, so entries left in Forms, Fields or
    // Links by one call are still there for the next.
    navorin::TNavorin& nav()
    {
        if (!nav_) nav_ = std::make_unique<navorin::TNavorin>(browser());
        return *nav_;
    }
    UnicodeString url(const std::string& path) { return U16(server().url(path)); }

private:
    std::unique_ptr<navorin::TNavorin> nav_;
};

// Covers the kinds of field that differ in how they are named or read: a text input, a select
// whose second option is chosen, a textarea whose value is its text, a button with an id but no
// name, and an input with neither.
const char kFieldsForm[] =
    "<html><body><form name='fields' action='/done'>"
    "<input type='text' name='q' value='start'>"
    "<select name='sel'><option value='a'>A</option><option value='b' selected>B</option></select>"
    "<textarea name='ta'>area</textarea>"
    "<button type='button' id='btn'>Go</button>"
    "<input type='text'>"
    "</form></body></html>";

// A form's names and fields, and a missing field, are checked on this engine by
// the suite that runs on both backends (NavorinOnBothTest.cpp).

// Each operation starts at the document and costs the fewest round trips its
// steps allow: one per collection it walks, one per long text or write.
TEST_F(NavorinEngine, EachOperationKeepsToItsRoundTrips)
{
    // Both temporaries are copies of the same literal, so an offset found in one holds in the
    // other. The 7 is the length of "</body>", which the replacement puts back after two links,
    // giving WebLinks something to walk.
    ASSERT_TRUE(loadPage("/fields.html", std::string(kFieldsForm)
                                             .replace(std::string(kFieldsForm).find("</body>"), 7,
                                                      "<a href='/a'>a</a><a href='/b'>b</a></body>")));
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("round-trips.html"));
    struct Case {
        const char* what;
        std::uint64_t trips;
        std::function<void()> run;
    };
    // The cases run in this order on one document that is not reloaded between them, so the writes
    // of WebFormSetFieldValue and WebAddHTML are still there for the cases after them.
    const Case cases[] = {
        {"WebFormNames", budget::kWebFormNames, [&] { nav().WebFormNames(); }},
        {"WebFormGet", budget::kWebFormGet, [&] { (void)nav().WebFormGet(0); }},
        {"WebFormFields by name", budget::kWebFormFields, [&] { nav().WebFormFields(u"fields"); }},
        {"WebFormFields of form 0", budget::kWebFormFieldsOfFormZero, [&] { nav().WebFormFields(u""); }},
        {"WebFormFieldValue", budget::kWebFormFieldValue,
         [&] { EXPECT_EQ(nav().WebFormFieldValue(0, u"ta"), u"area"); }},
        {"WebFormSetFieldValue", budget::kWebFormSetFieldValue, [&] { nav().WebFormSetFieldValue(0, u"q", u"set"); }},
        {"WebLinks", budget::kWebLinks, [&] { nav().WebLinks(); }},
        {"WebHTMLCode", budget::kWebHTMLCode,
         [&] { EXPECT_NE(nav().WebHTMLCode().find(u"<textarea"), std::u16string::npos); }},
        {"WebContent", budget::kWebContent, [&] { (void)nav().WebContent(); }},
        {"WebAddHTML", budget::kWebAddHTML, [&] { nav().WebAddHTML(u"<p>added</p>"); }},
        {"WebSaveAsHTML", budget::kWebSaveAsHTML, [&] { nav().WebSaveAsHTML(saved.toStdU16String()); }},
    };
    for (const Case& c : cases) {
        // The counter runs on across cases, so only the difference belongs to this one. The first
        // case also creates the TNavorin inside its measured stretch, so a round trip added to its
        // construction would show up against WebFormNames.
        const auto before = RoundTrips(backend());
        c.run();
        // Equality, not an upper limit: an operation that becomes cheaper fails here too until its
        // budget is changed.
        EXPECT_EQ(RoundTrips(backend()) - before, c.trips) << c.what;
    }
}

// The form is found by its name alone (else form 0), in the page, in the one round
// trip that brings its fields: an earlier form's id of that name is not it, nor is
// a control named "name" the form's name.
TEST_F(NavorinEngine, FormFieldsFindTheFormByNameAloneInOneRoundTrip)
{
    // Form 0 has the id "pick" but the name "first"; two later forms are both named "pick". In the
    // second form, the input named "name" hides the form's own name from a script that reads
    // form.name, so finding that form depends on its name attribute.
    ASSERT_TRUE(loadPage("/named.html", "<html><body>"
                                        "<form id='pick' name='first'><input name='a'></form>"
                                        "<form name='pick'><input name='b'><input name='name'></form>"
                                        "<form name='pick'><input name='c'></form>"
                                        "<form><input id='name' name='d'></form>"
                                        "</body></html>"));
    struct Case {
        const char16_t* formName;
        S fields;
        std::uint64_t trips;
    };
    // "pick" must give b and name: the first form so named wins over the third, and the id on form
    // 0 does not count. "name" belongs only to controls, so it falls back to form 0 and gives a,
    // as "nowhere" does. The name made of quotes, a script end and U+2028 must reach the page as
    // plain data, or the lookup would break instead of falling back.
    const Case cases[] = {
        {u"pick", S{u"b", u"name"}, budget::kWebFormFields},
        {u"first", S{u"a"}, budget::kWebFormFields},
        {u"name", S{u"a"}, budget::kWebFormFields},
        {u"nowhere", S{u"a"}, budget::kWebFormFields},
        {u"\"'</script>\\\u2028", S{u"a"}, budget::kWebFormFields},
        {u"", S{u"a"}, budget::kWebFormFieldsOfFormZero},
    };
    for (const Case& c : cases) {
        // WebFormFields appends without clearing. With "kept" put in first, the "pick" case must
        // end as kept, b, name.
        nav().Fields().Clear();
        nav().Fields().Add(u"kept");
        const auto before = RoundTrips(backend());
        nav().WebFormFields(c.formName);
        EXPECT_EQ(RoundTrips(backend()) - before, c.trips) << Utf8(c.formName);
        S expected{u"kept"};
        expected.insert(expected.end(), c.fields.begin(), c.fields.end());
        EXPECT_EQ(Items(nav().Fields()), expected) << Utf8(c.formName);
    }
}

TEST_F(NavorinEngine, SetValueReadsBackExactly)
{
    ASSERT_TRUE(loadPage("/fields.html", kFieldsForm));
    // No value holds a line break, because a text input strips them and the value could not read
    // back equal.
    const UnicodeString values[] = {u"plain",
                                    u"say \"hi\" 'there'",
                                    u"<b>&amp;</b> & <",
                                    u"\u00e9\u00f1\u4e2d",
                                    u"\U0001F600 smile",
                                    u"back\\slash </script> \u2028"};
    for (const UnicodeString& value : values) {
        nav().WebFormSetFieldValue(0, u"q", value);
        EXPECT_EQ(nav().WebFormFieldValue(0, u"q"), value) << Utf8(value);
        nav().WebFormSetFieldValue(0, u"ta", value);
        EXPECT_EQ(nav().WebFormFieldValue(0, u"ta"), value) << Utf8(value);
    }
    EXPECT_EQ(Utf8(nav().WebContent()).find("smile"), std::string::npos) << "an input's value is not body text";
}

// The name becomes the test's suffix; the method is written into the form and is also what the
// server must report.
struct SubmitCase {
    const char* name;
    const char* method;
};

class NavorinSubmit : public NavorinEngine, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(NavorinSubmit, TheServerReceivesTheValuesSet)
{
    const std::string page = std::string("<html><body><form name='f' action='/result' method='") + GetParam().method +
                             "'><input name='q'><input name='lang' value='es'></form></body></html>";
    ASSERT_TRUE(loadPage("/submit.html", page));
    server().addPage("/result", "<html><body>result</body></html>");
    // Each special character needs escaping in a submitted form. Were the & sent raw, for
    // instance, q would end after "café " and the rest would be taken for another parameter.
    const UnicodeString value = u"caf\u00e9 & \"t\u00e9\" \U0001F600";
    nav().WebFormSetFieldValue(0, u"q", value);
    clearEvents();
    // The submit is passed in as the wait's action, and the server's record is read only after the
    // wait has succeeded, when the result page has already been asked for.
    const auto done = control().WaitForDocumentAfter([&] { nav().WebFormSubmit(0); });
    ASSERT_TRUE(done) << Utf8(done.message());
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(server().requestsFor("/result").empty());
    const ReceivedRequest request = server().requestsFor("/result").front();
    EXPECT_EQ(request.method, GetParam().method);
    EXPECT_EQ(request.param("q"), Utf8(value));
    EXPECT_EQ(request.param("lang"), "es");
}

INSTANTIATE_TEST_SUITE_P(Methods, NavorinSubmit,
                         ::testing::Values(SubmitCase{"Get", "GET"}, SubmitCase{"Post", "POST"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(NavorinEngine, LinksResolvedInDocumentOrderWithDuplicatesAndAreas)
{
    ASSERT_TRUE(loadPage("/links.html",
                         "<html><body><a href='/x'>x</a><a href='rel/y.html'>y</a><a>no href</a>"
                         "<a href='/x'>again</a><map name='m'><area href='http://example.test/area' shape='rect' "
                         "coords='0,0,1,1'></map></body></html>"));
    // WebLinks replaces the list, unlike WebFormFields: "stale" must be gone afterwards, and a
    // second call must leave 4 entries, not 8.
    nav().Links().Add(u"stale");
    nav().WebLinks();
    // The anchor without an href is left out, the repeated /x is kept, and rel/y.html is resolved
    // against /links.html, which gives /rel/y.html.
    EXPECT_EQ(Items(nav().Links()), (S{url("/x"), url("/rel/y.html"), url("/x"), u"http://example.test/area"}));
    nav().WebLinks();
    EXPECT_EQ(nav().Links().Count(), 4);
}

TEST_F(NavorinEngine, LoadHtmlReplacesTheDocument)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body><p>old</p></body></html>"));
    // The reads below follow with no wait between, so WebLoadHTML must not return before the new
    // document is in place.
    nav().WebLoadHTML(u"<html><body>\n<p id='p'>Hola \u00e9\U0001F600</p>\n"
                      u"<form name='a'></form><form name='b'></form>\n</body></html>");
    // The code comes back as the engine serialises it, not as it was written: id='p' in the source
    // returns with double quotes. The byte escapes are the UTF-8 forms of U+00E9 and U+1F600.
    EXPECT_NE(Utf8(nav().WebHTMLCode()).find("<p id=\"p\">Hola \xC3\xA9\xF0\x9F\x98\x80</p>"), std::string::npos)
        << Utf8(nav().WebHTMLCode());
    EXPECT_NE(Utf8(nav().WebContent()).find("Hola \xC3\xA9\xF0\x9F\x98\x80"), std::string::npos);
    EXPECT_EQ(Utf8(nav().WebContent()).find("old"), std::string::npos);
    nav().WebFormNames();
    EXPECT_EQ(Items(nav().Forms()), (S{u"a", u"b"}));
}

TEST_F(NavorinEngine, LoadHtmlOfThreeMegabytes)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    UnicodeString html = u"<html><body>";
    // A row is 50 UTF-16 units, so the loop adds 62,915 of them to pass 3,145,728. Each shows 42
    // characters, 44 bytes in UTF-8, so the body text comes to about 2.77 million bytes, well over
    // the 2 MiB checked below.
    const UnicodeString row = u"<p>0123456789 abcdefghij klmnopqrst uvwxyz \u00e9\u00e8</p>\n";
    while (html.size() < 3u * 1024u * 1024u) html += row;
    // Stands last so that finding it proves the tail of the text arrived.
    html += u"<p id='end'>the end</p></body></html>";
    nav().WebLoadHTML(html);
    const std::string text = Utf8(nav().WebContent());
    EXPECT_NE(text.find("the end"), std::string::npos);
    EXPECT_GT(text.size(), 2u * 1024u * 1024u);
}

// Each text goes inside a comment, whose data the parser keeps as written except
// that every line end becomes LF, so the body shows exactly what reached the page.
TEST_F(NavorinEngine, LoadHtmlDeliversTrickyTextsExactly)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    UnicodeString longMix;
    UnicodeString longMixArrived;
    // Each group is 13 units long, so its surrogate pair and its CR LF fall at shifting offsets
    // within blocks of any size that is not a multiple of 13. The expected copy grows in step, one
    // unit shorter per group because CR LF arrives as LF.
    while (longMix.size() < 200'000) {
        longMix += u"\u00e9\"\\\u2028\U0001F600\r\n<b>\u4e2d'";
        longMixArrived += u"\u00e9\"\\\u2028\U0001F600\n<b>\u4e2d'";
    }
    // An empty arrives means that the text must come back unchanged.
    struct Case {
        const char* name;
        UnicodeString text;
        UnicodeString arrives;
    };
    // In "line ends", CR LF becomes one LF and a lone CR becomes one too, while LF CR is two line
    // ends and gives two. The lone surrogates are written as split literals because b and c are
    // hex digits and would otherwise be read as part of the escape; each surrogate arrives as
    // U+FFFD.
    const Case cases[] = {
        {"quotes", u"say \"hi\" 'there' `tick` ${x}", {}},
        {"backslashes", u"\\ \\\\ \\\" \\n \\u0041", {}},
        {"breaking out", u"\"})); throw new Error('out'); //", {}},
        {"script end", u"</script><script>throw 1</script>", {}},
        {"line separators", u"a\u2028b\u2029c", {}},
        {"controls", u"\x01\x02\b\t\x0B\f\x1B\x1F\x7F", {}},
        {"line ends", u"a\r\nb\rc\nd\n\re", u"a\nb\nc\nd\n\ne"},
        {"beyond the basic plane", u"\U0001F600\U0010FFFF", {}},
        {"byte-order mark inside", u"a\uFEFFb", {}},
        {"lone surrogates",
         UnicodeString(u"a\xD800"
                       u"b\xDC00"
                       u"c",
                       5),
         u"a\uFFFDb\uFFFDc"},
        {"across the reads of the stream", longMix, longMixArrived},
    };
    for (const Case& c : cases) {
        // A text added to the cases must not contain "-->" or begin with ">" or "->", since the
        // parser would end the comment there.
        nav().WebLoadHTML(u"<html><body><!--" + c.text + u"--></body></html>");
        const UnicodeString html = nav().WebHTMLCode();
        const auto open = html.find(u"<!--");
        const auto close = html.rfind(u"-->");
        ASSERT_TRUE(open != UnicodeString::npos && close != UnicodeString::npos && open < close) << c.name;
        // The 4 skips "<!--": with open at 12 and a three-unit text, close is 19 and substr(16, 3)
        // returns the text. Comparing inside EXPECT_TRUE makes a failure print the case's name,
        // not two texts of up to 200,000 units.
        EXPECT_TRUE(html.substr(open + 4, close - open - 4) == (c.arrives.empty() ? c.text : c.arrives)) << c.name;
    }
}

// Only a mark at the very start is dropped; the test above requires one inside the text to be
// kept.
TEST_F(NavorinEngine, LoadHtmlDropsALeadingByteOrderMark)
{
    ASSERT_TRUE(loadPage("/start.html", "<html><body>start</body></html>"));
    nav().WebLoadHTML(u"\uFEFF<html><body><p>x</p></body></html>");
    const UnicodeString html = nav().WebHTMLCode();
    EXPECT_NE(html.find(u"<p>x</p>"), UnicodeString::npos) << Utf8(html);
    EXPECT_EQ(html.find(u'\uFEFF'), UnicodeString::npos) << "a mark left in would stand as text in the body";
}

TEST_F(NavorinEngine, AddHtmlAppendsInCallOrder)
{
    ASSERT_TRUE(loadPage("/add.html", "<html><body><p>first</p></body></html>"));
    nav().WebAddHTML(u"<p id='two'>second</p>");
    nav().WebAddHTML(u"<p id='three'>third \u00e9</p>");
    const std::string html = Utf8(nav().WebHTMLCode());
    const auto first = html.find("first");
    const auto second = html.find("second");
    const auto third = html.find("third \xC3\xA9");
    // One check for npos is enough. It is the largest value of its type, so if "first" or "second"
    // were missing, one of the two comparisons below would fail.
    ASSERT_NE(third, std::string::npos) << html;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(NavorinEngine, SaveAsHtmlWritesThePageAndReloadingShowsTheSameBody)
{
    ASSERT_TRUE(loadPage("/save.html", "<html><head><title>t</title></head><body><p>saved \u00e9</p></body></html>"));
    nav().WebAddHTML(u"<p id='added'>appended part</p>");
    // Taken after the append, so the reloaded file has to reproduce the added paragraph as well.
    const std::string body = Utf8(nav().WebHTMLCode());
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("page.html"));
    nav().WebSaveAsHTML(file.toStdU16String());
    // Binary mode gives the bytes as they are on disk, which the UTF-8 checks below compare
    // against.
    std::ifstream in(file.toStdString(), std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(saved.find("saved \xC3\xA9"), std::string::npos) << saved;
    EXPECT_NE(saved.find("appended part"), std::string::npos) << saved;
    EXPECT_FALSE(saved.starts_with("\xEF\xBB\xBF"));

    ASSERT_TRUE(navigateAndWait(QUrl::fromLocalFile(file).toString().toStdString()));
    // The file carries no byte-order mark, so this also fails if the engine decodes the saved é as
    // anything but UTF-8.
    EXPECT_EQ(Utf8(nav().WebHTMLCode()), body);
}

TEST_F(NavorinEngine, PrintingWithoutAPrinterGivesAClearError)
{
    ASSERT_TRUE(loadPage("/print.html", "<html><body>print me</body></html>"));
    try {
        nav().WebPrintWithoutDialog();
        // Reached only when printing raised nothing, which leaves no error to examine, so the test
        // counts as skipped, not passed.
        GTEST_SKIP() << "a default printer exists here";
    } catch (const classlib::EOleSysError& e) {
        EXPECT_TRUE(com::Failed(e.ErrorCode()));
        EXPECT_NE(Utf8(e.Message()).find("printer"), std::string::npos) << e.what();
        EXPECT_NE(e.Message().back(), u'.') << "trimmed";
    }
}

// Closes whatever modal dialog is up, once it is up.
void CloseModalSoon(QObject* context, int* closed)
{
    // Polls, because the dialog opens inside a call that does not return until it is closed; the
    // timeouts are delivered by the event loop running meanwhile. The count at closed is written
    // from such a timeout, so it must still be alive then.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, closed] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                // Ends the dialog as if cancelled, so nothing chosen in it is accepted.
                dialog->reject();
            } else {
                modal->close();
            }
            ++*closed;
            // Stops after the first dialog, so the count never passes 1; a second dialog in the
            // same call would stay open. The timer is deleted later because this code runs from
            // its own signal.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(50);
}

struct DialogCase {
    const char* name;
    void (navorin::TNavorin::*op)();
};

class NavorinDialog : public NavorinEngine, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(NavorinDialog, OpensAndReturnsWhenClosed)
{
    ASSERT_TRUE(loadPage("/dialog.html", "<html><body>dialog</body></html>"));
    int closed = 0;
    // Must be set up before the operation, which blocks until its dialog has gone.
    CloseModalSoon(&control(), &closed);
    EXPECT_NO_THROW((nav().*GetParam().op)());
    // A count of 0 would mean that the operation returned without any dialog having been closed.
    EXPECT_EQ(closed, 1) << "a dialog was shown and closed by the test";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NavorinDialog,
                         ::testing::Values(DialogCase{"Preview", &navorin::TNavorin::WebPrintPreview},
                                           DialogCase{"PageSetup", &navorin::TNavorin::WebPrintPageSetup},
                                           DialogCase{"PrintDialog", &navorin::TNavorin::WebPrintWithDialog}),
                         [](const auto& p) { return std::string(p.param.name); });

// A refused blank page has still ended its load: the wait for it must end too
// instead of pumping for ever.
TEST_F(NavorinEngine, LoadHTMLReturnsWhenTheBlankPageIsRefused)
{
    bool refuse = true;
    control().setOnBeforeNavigate2([&](QObject*, com::IDispatch*, com::VARIANT*, com::VARIANT*, com::VARIANT*,
                                       com::VARIANT*, com::VARIANT*, com::VARIANT_BOOL* cancel) {
        // Refuses every navigation while the flag is set, the blank page that WebLoadHTML asks for
        // included.
        if (refuse) *cancel = com::VARIANT_TRUE;
    });
    // Should the wait not end by itself, this lets a page load so that it does,
    // and the test fails instead of hanging.
    bool rescued = false;
    server().addPage("/rescue.html", "<html><body>rescue</body></html>");
    QTimer::singleShot(5000, &control(), [&] {
        rescued = true;
        // Cleared before Navigate, or the handler above would refuse the rescue page as well.
        refuse = false;
        browser()->Navigate(url("/rescue.html"), com::VARIANT::Missing(), com::VARIANT::Missing(),
                            com::VARIANT::Missing(), com::VARIANT::Missing());
    });
    nav().WebLoadHTML(u"<html><body><p>loaded</p></body></html>");
    // Still false only if WebLoadHTML came back before the five-second timer fired, that is, if
    // the wait ended by itself.
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(server().requestsFor("/rescue.html").empty());
}

}  // namespace
}  // namespace navorin::test
