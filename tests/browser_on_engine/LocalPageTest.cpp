// Pages opened from disk: what they load of their own, and what their script may
// not read. Every file is written here into a folder of the case's own.
#include "tests/support/EngineTest.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>

#include <string>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

class LocalPage : public EngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes a file below the case's folder, making its folders.
    void write(const QString& name, const QByteArray& content)
    {
        const QString path = dir_.filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(f.write(content), content.size());
    }
    std::string fileUrl(const QString& name) const
    {
        return QUrl::fromLocalFile(dir_.filePath(name)).toString().toStdString();
    }
    // The JSON the page writes into its body once it has all its answers, read
    // through the control.
    QJsonObject pageAnswers()
    {
        QJsonObject answers;
        const bool answered = PumpUntil(
            [&] {
                const com::ComPtr<com::IHTMLElement> b = body();
                com::BSTR text;
                if (!b || com::Failed(b->get_innerText(&text))) return false;
                answers = QJsonDocument::fromJson(QByteArray::fromStdString(Utf8(text))).object();
                return !answers.isEmpty();
            },
            10s);
        EXPECT_TRUE(answered) << "the page did not answer";
        return answers;
    }

    QTemporaryDir dir_;
};

// The page sits in site/; it loads a script from a subfolder, a stylesheet from
// its parent folder, an image and a frame beside it, and then tries to read.
TEST_F(LocalPage, LoadsItsOwnSubresourcesAndItsScriptReadsNoOtherFileNorAnythingRemote)
{
    server().addPage("/remote.txt", "REMOTE", "text/plain");
    write(QStringLiteral("site/lib/script.js"), "window.scriptRan = 'ran';");
    write(QStringLiteral("up.css"), "#styled { color: rgb(1, 2, 3); }");
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("site/img"))));
    ASSERT_TRUE(image.save(dir_.filePath(QStringLiteral("site/img/dot.png"))));
    write(QStringLiteral("site/frame.html"),
          "<html><body><p>FRAME TEXT</p><script>parent.postMessage('frame ran', '*');</script></body></html>");
    write(QStringLiteral("site/secret.txt"), "SECRET");
    write(QStringLiteral("site/page.html"), QByteArray(R"(<html><head>
<script src="lib/script.js"></script><link rel="stylesheet" href="../up.css"></head><body>
<p id="styled">styled</p><img id="img" src="img/dot.png"><iframe id="frame" src="frame.html"></iframe>
<script>
const r = { script: window.scriptRan || 'not run' };
let pending = 5;
const note = (what, value) => { r[what] = value; if (--pending === 0) document.body.textContent = JSON.stringify(r); };
const read = p => p.then(x => x.text()).catch(() => 'refused');
window.addEventListener('message', e => note('frameScript', e.data));
window.addEventListener('load', () => {
  r.stylesheet = getComputedStyle(document.getElementById('styled')).color;
  r.image = document.getElementById('img').naturalWidth;
  try { r.frameDocument = document.getElementById('frame').contentDocument.querySelector('p').textContent; }
  catch (e) { r.frameDocument = 'refused'; }
  read(fetch('secret.txt')).then(t => note('fetchFile', t));
  read(fetch(')") + QByteArray::fromStdString(server().url("/remote.txt")) +
                                                R"(')).then(t => note('fetchRemote', t));
  const x = new XMLHttpRequest();
  x.onload = () => note('xhrFile', x.responseText);
  x.onerror = () => note('xhrFile', 'refused');
  x.open('GET', 'secret.txt');
  x.send();
  note('loaded', true);
});
</script></body></html>)");

    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("site/page.html"))));
    const QJsonObject answers = pageAnswers();
    struct Row {
        const char* what;
        QJsonValue expected;
    };
    const Row rows[] = {
        {"script", QStringLiteral("ran")},
        {"stylesheet", QStringLiteral("rgb(1, 2, 3)")},
        {"image", 7},
        {"frameScript", QStringLiteral("frame ran")},
        {"fetchFile", QStringLiteral("refused")},
        {"xhrFile", QStringLiteral("refused")},
        {"fetchRemote", QStringLiteral("refused")},
        // The engine lets local pages load local files only by counting them all
        // as one origin, and so a page reads the documents of its own frames.
        {"frameDocument", QStringLiteral("FRAME TEXT")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(answers.value(QLatin1String(row.what)), row.expected)
            << row.what << " in " << QJsonDocument(answers).toJson(QJsonDocument::Compact).toStdString();
    }
    EXPECT_TRUE(server().requestsFor("/remote.txt").empty());
}

// A font file of the system's, copied in: Qt cannot write one.
QString anyTrueTypeFont()
{
    QDirIterator it(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

TEST_F(LocalPage, LoadsAFontItsStylesheetNames)
{
    const QString font = anyTrueTypeFont();
    if (font.isEmpty()) GTEST_SKIP() << "no TrueType font under /usr/share/fonts to copy";
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("fonts"))));
    ASSERT_TRUE(QFile::copy(font, dir_.filePath(QStringLiteral("fonts/face.ttf"))));
    write(QStringLiteral("site/style.css"), "@font-face { font-family: Own; src: url(../fonts/face.ttf); }");
    write(QStringLiteral("site/page.html"), R"(<html><head><link rel="stylesheet" href="style.css"></head><body>
<script>
window.addEventListener('load', () => document.fonts.load('12px Own').then(
  faces => { document.body.textContent = JSON.stringify({ faces: faces.length }); },
  () => { document.body.textContent = JSON.stringify({ faces: 'error' }); }));
</script></body></html>)");
    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("site/page.html"))));
    EXPECT_EQ(pageAnswers().value(QLatin1String("faces")), 1);
}

TEST_F(LocalPage, NavigatesToAnotherLocalPage)
{
    write(QStringLiteral("a.html"),
          "<html><body><form action='b.html'><input name='q' value='v'></form></body></html>");
    write(QStringLiteral("b.html"), "<html><body>second</body></html>");
    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("a.html"))));
    const auto done = control().WaitForDocumentAfter(
        [&] { backend().page()->runJavaScript(QStringLiteral("document.forms[0].submit()")); }, 10s);
    ASSERT_TRUE(done) << Utf8(done.message());
    com::BSTR text;
    ASSERT_TRUE(com::Succeeded(body()->get_innerText(&text))) << lastError();
    EXPECT_EQ(Utf8(text), "second");
    EXPECT_THAT(events().back().url, HasSubstr("b.html?q=v"));
}

}  // namespace
}  // namespace navorin::test
