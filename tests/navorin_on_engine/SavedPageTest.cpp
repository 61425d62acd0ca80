// A page saved by WebSaveAsHTML and opened again from disk shows the text and the
// form values it showed when it was served, whatever encoding it was served in.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include <navorin/page_automation/Navorin.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>

#include <fstream>
#include <iterator>

namespace navorin::test {
namespace {

using classlib::UnicodeString;

// Both text and value are spliced into the markup without escaping and later compared as they
// stand, so a new case must keep clear of quotes, ampersands and angle brackets.
struct EncodingCase {
    const char* name;
    const char* encoding;     // what the page's bytes are in
    const char* contentType;  // the HTTP header it is served with
    const char* declaration;  // what the page's head says, if anything
    const char* text;         // UTF-8 here; the page holds it in its own encoding
    const char* value;
};

// The cases differ in where the encoding is named: header and head, header alone, or nowhere.
// Undeclared rests on the engine falling back to windows-1252 by itself; if it picked another
// encoding, the check of the served page would fail before anything is saved.
const EncodingCase kCases[] = {
    {"Latin1", "ISO-8859-1", "text/html; charset=ISO-8859-1", "<meta charset=\"ISO-8859-1\">",
     "Versi\u00f3n espa\u00f1ola, \u00bfqu\u00e9 tal? \u00bd \u00b0", "A\u00f1o ni\u00f1o"},
    {"EucKr", "EUC-KR", "text/html; charset=EUC-KR",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-KR\">",
     "\ud55c\uad6d\uc5b4 \ubb38\uc11c\uc785\ub2c8\ub2e4", "\uac80\uc0c9\uc5b4"},
    {"ShiftJisDeclaredTwice", "Shift_JIS", "text/html; charset=Shift_JIS",
     "<meta http-equiv=\"content-type\" content=\"text/html; charset=Shift_JIS\"><META CHARSET=\"Shift_JIS\">",
     "\u65e5\u672c\u8a9e\u306e\u30da\u30fc\u30b8", "\u691c\u7d22"},
    {"EucKrByHeaderOnly", "EUC-KR", "text/html; charset=EUC-KR", "", "\ud55c\uad6d\uc5b4", "\uac80\uc0c9\uc5b4"},
    {"Undeclared", "windows-1252", "text/html", "", "Caf\u00e9 cr\u00e8me \u20ac", "na\u00efve"},
    {"Utf8", "UTF-8", "text/html; charset=utf-8", "<meta charset=\"UTF-8\">",
     "UTF-8 \u2713 \U0001F600 \u4e2d\u6587 \ud55c\uad6d\uc5b4", "\u00fcn\u00efc\u00f8d\u00e9 \U0001F600"},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of its pointers.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class SavedPage : public EngineTest, public ::testing::WithParamInterface<EncodingCase> {
protected:
    navorin::TNavorin& nav()
    {
        // Built on first use and kept for the rest of the test, so reading and saving go through
        // one object.
        if (!nav_) nav_ = std::make_unique<navorin::TNavorin>(browser());
        return *nav_;
    }

    // What the page shows: its body's text and each field's value.
    std::vector<std::string> shown()
    {
        // The order matters to the caller, which takes index 0 as the body's text and index 1 as
        // the field q. All fields are looked up in form 0, the page's only form.
        return {Utf8(nav().WebContent()), Utf8(nav().WebFormFieldValue(0, u"q")),
                Utf8(nav().WebFormFieldValue(0, u"ta")), Utf8(nav().WebFormFieldValue(0, u"sel"))};
    }

    std::string head()
    {
        // Asks the live document by script rather than through nav(), so a change that saving made
        // to the page itself would show.
        const auto h = EvaluateInPage(*PageOf(backend()), QStringLiteral("document.head.outerHTML"));
        return h ? h->toString().toStdString() : "<no answer>";
    }

private:
    std::unique_ptr<navorin::TNavorin> nav_;
};

std::string Read(const QString& file)
{
    // Binary mode keeps line ends as written, since callers compare exact bytes. A file that
    // cannot be opened reads as an empty string and so fails those comparisons.
    std::ifstream in(file.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Serves the page in the case's encoding, notes what it shows, saves it, checks the saved bytes,
// then opens the file and compares what it shows with the notes.
TEST_P(SavedPage, ReadsBackFromDiskAsItWasServed)
{
    const EncodingCase& c = GetParam();
    // The selected option is the second one: had the selection been lost on the way, sel would
    // read "x" instead of the case's value.
    const std::string html = std::string("<!DOCTYPE html><html lang=\"x\"><head>") + c.declaration +
                             "<meta name=\"viewport\" content=\"width=device-width\"><title>" + c.text +
                             "</title></head><body><p>" + c.text + "</p><form name=\"f\"><input name=\"q\" value=\"" +
                             c.value + "\"><textarea name=\"ta\">" + c.value +
                             "</textarea><select name=\"sel\"><option>x</option><option selected>" + c.value +
                             "</option></select></form></body></html>";
    QStringEncoder encode(c.encoding);
    ASSERT_TRUE(encode.isValid()) << "no " << c.encoding << " encoder in this Qt";
    // The encoder does its work when its result is converted to QByteArray, so hasError() has an
    // answer only after this line.
    const QByteArray bytes = encode(QString::fromUtf8(html));
    ASSERT_FALSE(encode.hasError()) << "the case's text fits its encoding";
    server().addPage("/page.html", bytes.toStdString(), c.contentType);
    ASSERT_TRUE(navigateAndWait(server().url("/page.html")));
    // This baseline is checked against the case before saving; otherwise a page misread when
    // served and misread the same way from disk would pass as equal.
    const std::vector<std::string> original = shown();
    ASSERT_NE(original[0].find(c.text), std::string::npos) << "the engine read the served page right: " << original[0];
    ASSERT_EQ(original[1], c.value);
    const std::string liveHead = head();

    // The directory is deleted with this object, so it has to live until the saved file has been
    // loaded again.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("saved.html"));
    nav().WebSaveAsHTML(file.toStdU16String());
    EXPECT_EQ(head(), liveHead) << "the page itself keeps its declarations";

    const std::string saved = Read(file);
    QStringDecoder strict(QStringDecoder::Utf8);
    (void)strict(QByteArray::fromStdString(saved));
    EXPECT_FALSE(strict.hasError()) << "the saved bytes are UTF-8";
    const std::string start = "<!DOCTYPE html><html lang=\"x\"><head><meta charset=\"utf-8\">";
    EXPECT_EQ(saved.substr(0, start.size()), start) << "and declared so first";
    // Counts the word in any letter case over the whole file, so the one match is the new
    // declaration. ShiftJisDeclaredTwice starts with two, in a Content-Type and in a META CHARSET,
    // and both must be gone. A case's own text must not contain the word.
    EXPECT_EQ(QString::fromStdString(saved).count(QRegularExpression(QStringLiteral("(?i)charset"))), 1)
        << "no other declaration is left: " << saved;
    EXPECT_NE(saved.find("<meta name=\"viewport\" content=\"width=device-width\"><title>" + std::string(c.text)),
              std::string::npos)
        << "the page's other head elements stay, in order: " << saved;

    // A file brings no HTTP header, so the encoding can now come only from the file.
    // EucKrByHeaderOnly depends on this most: its served page named EUC-KR nowhere in its markup.
    ASSERT_TRUE(navigateAndWait(QUrl::fromLocalFile(file).toString().toStdString()));
    EXPECT_EQ(shown(), original);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Encodings, SavedPage, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A suite of its own lets TEST_F use the fixture's helpers without being run once per encoding. No
// parameter is set here, so GetParam() must not be called.
class SavedPageShapes : public SavedPage {};

// Heads the parser never makes but a page's script can, and a charset beside other
// attributes; the saved text shows each.
TEST_F(SavedPageShapes, DeclaresUtf8WhereverTheHeadIs)
{
    struct Shape {
        const char* what;
        const char* script;  // run on a page "<html><head></head><body><p>b</p></body></html>"
        const char* saved;
    };
    // Only what names an encoding is dropped: the meta with a name loses its charset attribute but
    // keeps the rest, and a Content-Type without a charset stays whole. In the last shape the text
    // a, <, b, &, U+00A0 is written as a&lt;b&amp;&nbsp; because saving has to escape it again.
    const Shape shapes[] = {
        {"no head at all", "document.head.remove()",
         "<html><head><meta charset=\"utf-8\"></head><body><p>b</p></body></html>"},
        {"a charset beside a name", "document.head.innerHTML = '<meta charset=\"latin1\" name=\"n\" content=\"c\">'",
         "<html><head><meta charset=\"utf-8\"><meta name=\"n\" content=\"c\"></head><body><p>b</p></body></html>"},
        {"a Content-Type without a charset, text and a comment in head",
         "document.head.innerHTML = '<meta http-equiv=\"Content-Type\" content=\"text/html\">';"
         "document.head.append('a<b&\\u00a0', document.createComment('c'))",
         "<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Type\" content=\"text/html\">"
         "a&lt;b&amp;&nbsp;<!--c--></head><body><p>b</p></body></html>"},
    };
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("saved.html"));
    for (const Shape& s : shapes) {
        // Loading the page afresh undoes the previous shape's script, so each shape starts from
        // the same empty head.
        server().addPage("/shape.html", "<html><head></head><body><p>b</p></body></html>");
        ASSERT_TRUE(navigateAndWait(server().url("/shape.html")));
        // The added 0 gives each script a plain number as its result, where remove() and append()
        // would leave undefined.
        ASSERT_TRUE(EvaluateInPage(*PageOf(backend()), QString::fromUtf8(s.script) + QStringLiteral(";0")));
        nav().WebSaveAsHTML(file.toStdU16String());
        // Compares the whole file, so an added doctype or a trailing line break would fail too.
        EXPECT_EQ(Read(file), s.saved) << s.what;
    }
}

}  // namespace
}  // namespace navorin::test
