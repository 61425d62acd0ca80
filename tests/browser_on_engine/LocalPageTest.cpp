// Pages opened from disk: what they load of their own, and what their script may
// not read. Every file is written here into a folder of the case's own.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>

#include <algorithm>
#include <string>

#include <sys/stat.h>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

// Fixture for pages read from disk. A case writes its files with write(), opens one through
// navigateAndWait(fileUrl(...)), and collects what the page's script found with pageAnswers(). The
// page reports by replacing its own body with JSON, so the results come back through the control
// and not through a private channel to the engine.
class LocalPage : public EngineTest {
protected:
    // A fatal failure in SetUp keeps the case's body from running, so no case goes on to write
    // files without a folder to hold them.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes a file below the case's folder, making its folders.
    void write(const QString& name, const QByteArray& content)
    {
        // The name is relative to the case's folder and may have folders in it:
        // "site/lib/script.js" makes site/lib first. An ASSERT in this helper leaves only the
        // helper; the failure is recorded, but the calling case continues.
        const QString path = dir_.filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        // QFile::write gives -1 on an error and the number of bytes taken otherwise, so one
        // comparison covers both a failure and a short write. The file is closed when f goes out
        // of scope, before the caller opens any page.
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
        // Polls for up to ten seconds. Until the page has written its answers the body holds
        // ordinary text, which does not parse; the resulting document has an empty object and the
        // poll goes on. A page must therefore write an object with at least one member, as "{}"
        // would count as no answer. On a timeout the failure is recorded and an empty object
        // returned, in which every lookup is undefined.
        QJsonObject answers;
        const bool answered = PumpUntil(
            [&] {
                // There may be no body yet, or its text may not be readable yet; both mean trying
                // again, not failing.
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

    // Removes the folder with all its files when the fixture is destroyed, so they last for the
    // whole case. As a member of the derived class it goes before anything EngineTest holds.
    QTemporaryDir dir_;
};

// A tone of a tenth of a second, as a WAV file: small enough to write here.
QByteArray toneWav()
{
    // 8000 samples a second for a tenth of a second is 800 samples, and at one byte each 800 bytes
    // of sound.
    constexpr quint32 kRate = 8000;
    constexpr quint32 kSamples = kRate / 10;
    QByteArray wav;
    // WAV numbers are little-endian, so the lowest byte is appended first whatever the host's
    // order: 8000 is 0x1F40 and becomes 40 1F 00 00.
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) wav.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&](quint16 v) {
        for (int i = 0; i < 2; ++i) wav.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    wav.append("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8
    // of the data chunk's header, then the samples. That is 36 + 800 = 836, in a file of 844
    // bytes.
    u32(36 + kSamples);
    wav.append("WAVEfmt ");
    // Length of the format chunk's content: the fields from here to the bits per sample are 2 + 2
    // + 4 + 4 + 2 + 2 = 16 bytes. Adding a field means changing this and the 36 above.
    u32(16);
    // Format 1 is plain PCM, and the 1 after it is the number of channels.
    u16(1);
    u16(1);
    u32(kRate);
    // Bytes a second. It equals the sample rate only because a sample is one byte and there is one
    // channel; the block size of 1 and the 8 bits below must change along with it.
    u32(kRate);
    u16(1);
    u16(8);
    wav.append("data");
    u32(kSamples);
    // A square wave: eight samples high, eight low, so 8000 / 16 = 500 Hz. Eight-bit WAV samples
    // are unsigned around 128, and 0x40 (64) and 0xc0 (192) lie equally far on either side.
    for (quint32 i = 0; i < kSamples; ++i) wav.append(static_cast<char>(i % 16 < 8 ? 0x40 : 0xc0));
    return wav;
}

// The page sits in site/; it loads a script from a subfolder, a stylesheet from
// its parent folder, an image, a sound and a frame beside it, and the frame its
// own image and stylesheet.
TEST_F(LocalPage, ShowsItsOwnScriptsStylesImagesMediaAndFrames)
{
    write(QStringLiteral("site/lib/script.js"), "window.scriptRan = 'ran';");
    write(QStringLiteral("up.css"), "#styled { color: rgb(1, 2, 3); }");
    // The width is the proof that the image was decoded: naturalWidth is 7 for this one and 0 for
    // one that failed to load.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    // QImage::save makes no folders, so the image's folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("site/img"))));
    ASSERT_TRUE(image.save(dir_.filePath(QStringLiteral("site/img/dot.png"))));
    write(QStringLiteral("site/tone.wav"), toneWav());
    // The frame measures itself in its load event, when its image and stylesheet are in, and posts
    // the result up, because the page cannot look into the frame's document. The target '*'
    // delivers the message whatever origin the parent has.
    write(QStringLiteral("site/frame.html"), R"(<html><head><link rel="stylesheet" href="../up.css"></head>
<body><p id="styled">FRAME TEXT</p><img id="img" src="img/dot.png"><script>
window.addEventListener('load', () => parent.postMessage({
  text: document.querySelector('p').textContent, image: document.getElementById('img').naturalWidth,
  stylesheet: getComputedStyle(document.getElementById('styled')).color }, '*'));
</script></body></html>)");
    // Three things must report before the body is replaced: the frame's message, the sound and the
    // page's own load event. Replacing it earlier would remove the very elements still to be
    // measured. The sound's metadata may be there before the script runs, in which case its event
    // is already past; hence the look at readyState first. A refused sound also counts down, so it
    // shows as a wrong answer and not as a timeout.
    write(QStringLiteral("site/page.html"), R"(<html><head>
<script src="lib/script.js"></script><link rel="stylesheet" href="../up.css"></head><body>
<p id="styled">styled</p><img id="img" src="img/dot.png"><audio id="tone" preload="auto" src="tone.wav"></audio>
<iframe src="frame.html"></iframe>
<script>
const r = { script: window.scriptRan || 'not run' };
let pending = 3;
const note = () => { if (--pending === 0) document.body.textContent = JSON.stringify(r); };
window.addEventListener('message', e => { r.frame = e.data; note(); });
const tone = document.getElementById('tone');
const toneDone = () => { r.media = tone.duration > 0 ? 'plays' : 'no duration'; note(); };
if (tone.readyState >= 1) toneDone(); else { tone.onloadedmetadata = toneDone; tone.onerror = () => { r.media = 'refused'; note(); }; }
window.addEventListener('load', () => {
  r.stylesheet = getComputedStyle(document.getElementById('styled')).color;
  r.image = document.getElementById('img').naturalWidth;
  note();
});
</script></body></html>)");

    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("site/page.html"))));
    const QJsonObject answers = pageAnswers();
    const QJsonObject frame = answers.value(QLatin1String("frame")).toObject();
    struct Row {
        const char* what;
        QJsonValue actual;
        QJsonValue expected;
    };
    // Values are compared as JSON, type included: the number 7 does not equal the string "7", and
    // a missing answer is undefined and equals none of these.
    const Row rows[] = {
        {"script", answers.value(QLatin1String("script")), QStringLiteral("ran")},
        {"stylesheet", answers.value(QLatin1String("stylesheet")), QStringLiteral("rgb(1, 2, 3)")},
        {"image", answers.value(QLatin1String("image")), 7},
        {"media", answers.value(QLatin1String("media")), QStringLiteral("plays")},
        {"frame's own text", frame.value(QLatin1String("text")), QStringLiteral("FRAME TEXT")},
        {"frame's image", frame.value(QLatin1String("image")), 7},
        {"frame's stylesheet", frame.value(QLatin1String("stylesheet")), QStringLiteral("rgb(1, 2, 3)")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.actual, row.expected)
            << row.what << " in " << QJsonDocument(answers).toJson(QJsonDocument::Compact).toStdString();
    }
    // The frame's events give its file:// address, whatever served it.
    const std::string frameUrl = fileUrl(QStringLiteral("site/frame.html"));
    // A pDisp other than the top one marks the event as a frame's, so the page's own
    // DocumentComplete cannot satisfy this.
    EXPECT_TRUE(std::ranges::any_of(events(),
                                    [&](const BrowserEvent& e) {
                                        return e.name == "DocumentComplete" && e.pDisp != topDispatch() &&
                                               e.url == frameUrl;
                                    }))
        << "no DocumentComplete of " << frameUrl;
    // Looks at every recorded event, of the page and of the frame, and not only at
    // DocumentComplete.
    for (const BrowserEvent& e : events()) EXPECT_THAT(e.url, ::testing::Not(HasSubstr("navorin-file"))) << e.name;
}

// Every way a page has of reading another document, against every kind of file
// it might want: each answer is the text the route got, or why it got none.
TEST_F(LocalPage, ReadsNoOtherFileByAnyRoute)
{
    // Each also reads as a style rule, which a stylesheet of the page's would show.
    write(QStringLiteral("site/beside.txt"), ".BESIDE-MARK { color: red }");
    write(QStringLiteral("other/secret.txt"), ".OTHER-MARK { color: red }");
    // Here the mark is in the file's name and not in its content, so it can only show up if the
    // page gets a listing of the folder.
    write(QStringLiteral("other/LISTED-MARK.txt"), "x");
    write(QStringLiteral("vault/secret.txt"), ".VAULT-MARK { color: red }");
    ASSERT_TRUE(
        QFile::setPermissions(dir_.filePath(QStringLiteral("vault/secret.txt")), QFile::ReadOwner | QFile::WriteOwner));
    // Owner-only rights still let this very process read the file, so the rights alone would not
    // keep the page from it.
    ASSERT_TRUE(QFile::setPermissions(dir_.filePath(QStringLiteral("vault")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    write(QStringLiteral("site/frame.html"), "<html><body>own frame</body></html>");
    const QString vault = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("vault/secret.txt"))).toString();
    // Each route takes a target and resolves to the text it got, or to 'refused'. A document of
    // another origin has a null contentDocument, so reading it throws and lands in the catch. All
    // reads start together and each is cut off after 3 seconds with 'no answer', so a route that
    // never settles cannot hold back the rest, and the whole set fits in the ten seconds of
    // pageAnswers().
    write(QStringLiteral("site/page.html"), QByteArray(R"js(<html><head></head><body><script>
const within = (p, ms) => Promise.race([p, new Promise(res => setTimeout(() => res('no answer'), ms))]);
const text = d => d.documentElement.innerText;
const routes = {
  frame: t => new Promise(res => { const f = document.createElement('iframe');
    f.onload = () => { try { res(text(f.contentDocument)); } catch (e) { res('refused'); } };
    f.src = t; document.body.appendChild(f); }),
  frameNavigatedLater: t => new Promise(res => { const f = document.createElement('iframe'); let loads = 0;
    f.onload = () => { if (loads++ === 0) { f.contentWindow.location.href = new URL(t, location.href).href; return; }
      try { res(text(f.contentDocument)); } catch (e) { res('refused'); } };
    f.src = 'frame.html'; document.body.appendChild(f); }),
  object: t => new Promise(res => { const o = document.createElement('object');
    o.onload = () => { try { res(text(o.contentDocument)); } catch (e) { res('refused'); } };
    o.onerror = () => res('refused'); o.data = t; document.body.appendChild(o); }),
  imageOnCanvas: t => new Promise(res => { const i = new Image();
    i.onload = () => { try { const c = document.createElement('canvas'); const x = c.getContext('2d');
      x.drawImage(i, 0, 0); res('pixels ' + x.getImageData(0, 0, 1, 1).data.join(',')); } catch (e) { res('refused'); } };
    i.onerror = () => res('refused'); i.src = t; }),
  stylesheetRules: t => new Promise(res => { const l = document.createElement('link'); l.rel = 'stylesheet';
    l.onload = () => { try { res(Array.from(l.sheet.cssRules, r => r.cssText).join(' ')); } catch (e) { res('refused'); } };
    l.onerror = () => res('refused'); l.href = t; document.head.appendChild(l); }),
  fetch: t => fetch(t).then(x => x.text()).catch(() => 'refused'),
  xhr: t => new Promise(res => { const x = new XMLHttpRequest(); x.onload = () => res(x.responseText);
    x.onerror = () => res('refused'); x.open('GET', t); x.send(); }),
  worker: t => new Promise(res => { try { const w = new Worker(t); w.onerror = () => res('refused');
    w.onmessage = e => res(String(e.data)); } catch (e) { res('refused'); } }),
};
const targets = { beside: 'beside.txt', otherFolder: '../other/secret.txt', vault: ')js") +
                                                vault.toUtf8() + R"js(', listing: '../other/' };
const r = {};
const reads = [];
for (const [route, read] of Object.entries(routes))
  for (const [target, url] of Object.entries(targets))
    reads.push(within(read(url), 3000).then(got => { r[route + ' ' + target] = String(got); }));
Promise.all(reads).then(() => { document.body.textContent = JSON.stringify(r); });
</script></body></html>)js");

    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("site/page.html"))));
    const QJsonObject answers = pageAnswers();
    // Eight routes by four targets make 32 distinct keys such as "xhr vault". Without this check a
    // route that dropped out would go unnoticed, since the loop below only sees answers that
    // exist. A new route or target changes the product.
    ASSERT_EQ(answers.size(), 8 * 4) << QJsonDocument(answers).toJson().toStdString();
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        const std::string got = it.value().toString().toStdString();
        // Each answer is held against all four marks, not just its own target's. 'refused', 'no
        // answer' and 'pixels ...' all pass: what counts is that no file's text came through, not
        // how it was stopped.
        for (const char* mark : {"BESIDE-MARK", "OTHER-MARK", "VAULT-MARK", "LISTED-MARK"}) {
            EXPECT_THAT(got, ::testing::Not(HasSubstr(mark))) << it.key().toStdString() << " read " << got;
        }
    }
    // Shown, though: the frame holds the file, in a document of its own.
    EXPECT_EQ(answers.value(QLatin1String("frame beside")).toString(), QStringLiteral("refused"));
}

// Every way a page has of sending what it holds: nothing reaches the server.
TEST_F(LocalPage, SendsNothingToTheNetwork)
{
    const std::string base = server().url("");
    // Each attempt has its own path, so a failure names the one that got out. The fetch uses
    // no-cors because such a request is sent without asking the server first. The page reports
    // after a fixed 1.5 seconds, giving slow attempts time to arrive, and 'done' keeps the answer
    // from being empty if nothing else was noted.
    write(QStringLiteral("page.html"), QByteArray::fromStdString(R"(<html><head>
<link rel="stylesheet" href=")" + base + R"(/css?d=MARK"><link rel="prefetch" href=")" +
                                                                 base + R"(/prefetch?d=MARK">
<style>body { background: url(')" + base + R"(/css-url?d=MARK'); }</style>
<script src=")" + base + R"(/script?d=MARK"></script></head><body>
<img src=")" + base + R"(/img?d=MARK"><iframe src=")" + base + R"(/frame?d=MARK"></iframe>
<script>
const r = {};
try { const ws = new WebSocket('ws://127.0.0.1:)" + std::to_string(server().port()) +
                                                                 R"(/ws?d=MARK');
  ws.onopen = () => { r.ws = 'open'; }; ws.onerror = () => { r.ws = 'refused'; }; } catch (e) { r.ws = 'refused'; }
try { r.beacon = navigator.sendBeacon(')" + base + R"(/beacon', 'MARK'); } catch (e) { r.beacon = 'refused'; }
try { const es = new EventSource(')" + base + R"(/events?d=MARK'); es.onerror = () => es.close(); } catch (e) {}
fetch(')" + base + R"(/fetch?d=MARK', { mode: 'no-cors' }).catch(() => {});
setTimeout(() => { r.done = true; document.body.textContent = JSON.stringify(r); }, 1500);
</script></body></html>)"));

    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("page.html"))));
    const QJsonObject answers = pageAnswers();
    // Accepts 'refused' as well as no word at all from the socket; only an opened connection is
    // wrong.
    EXPECT_NE(answers.value(QLatin1String("ws")).toString(), QStringLiteral("open"));
    std::string reached;
    // The page itself comes from disk, so the server should have seen no request whatever. The
    // paths are joined so that a failure lists them.
    for (const ReceivedRequest& request : server().requests()) reached += request.path + " ";
    EXPECT_EQ(reached, "");
}

// A program whose engine started before its first control, without
// PrepareWebEngineProcess, has no scheme to serve a local page's files through:
// the page then loads none of them rather than reading all of them.
TEST_F(LocalPage, WithoutItsSchemeLoadsNoneOfItsFiles)
{
    write(QStringLiteral("site/script.js"), "window.scriptRan = 'ran';");
    write(QStringLiteral("site/frame.html"), "<html><body>FRAME-MARK</body></html>");
    // The answers stay in window.answers, where the probe fetches them after the load;
    // pageAnswers() cannot reach a page in another process.
    write(QStringLiteral("site/page.html"), R"(<html><head><script src="script.js"></script></head><body>
<iframe id="frame" src="frame.html"></iframe><script>
window.addEventListener('load', () => {
  let frame;
  try { frame = document.getElementById('frame').contentDocument.body.innerText; } catch (e) { frame = 'refused'; }
  window.answers = { script: window.scriptRan || 'not run', frame };
});
</script></body></html>)");
    QProcess probe;
    probe.start(QStringLiteral(NAVORIN_LATE_SCHEME_PROBE), {dir_.filePath(QStringLiteral("site/page.html"))});
    // Longer than the probe's own limit of 30 seconds, so a page that never loads ends as exit
    // code 2 in the check below and not as a hang here.
    ASSERT_TRUE(probe.waitForFinished(60000)) << "the probe did not end";
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QJsonObject answers = QJsonDocument::fromJson(probe.readAllStandardOutput().trimmed()).object();
    // Also guards the check after it: if the probe printed nothing usable, the object is empty and
    // this comparison fails, whereas an empty frame text would pass as free of the mark.
    EXPECT_EQ(answers.value(QLatin1String("script")).toString(), QStringLiteral("not run"));
    EXPECT_THAT(answers.value(QLatin1String("frame")).toString().toStdString(),
                ::testing::Not(HasSubstr("FRAME-MARK")));
}

// A FIFO (or a socket, or a device) would hold the load until someone wrote to it,
// and a thread of the program's with it, past the program's own end.
TEST_F(LocalPage, RefusesAFifoAtOnceAsAFrameAnObjectAndANavigation)
{
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    // Nothing in this case ever opens the FIFO for writing, so a plain blocking open for reading
    // would wait for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    write(QStringLiteral("page.html"), R"(<html><body><iframe src="fifo"></iframe><object data="fifo"></object>
<img src="fifo"><script>window.addEventListener('load', () => { document.body.textContent = '{"loaded":true}'; });
</script></body></html>)");

    // The load event waits for the frame, the object and the image, so one of them held by the
    // FIFO would use up these 5 seconds.
    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("page.html")), 5s));
    EXPECT_EQ(pageAnswers().value(QLatin1String("loaded")), true);

    const std::u16string address = QUrl::fromLocalFile(fifo).toString().toStdU16String();
    // The control's own Navigate refuses in its return value, before any load; the text in
    // lastError() then tells this refusal from another cause of access denied.
    EXPECT_EQ(browser()->Navigate(address, com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing(),
                                  com::VARIANT::Missing()),
              com::E_ACCESSDENIED);
    EXPECT_THAT(lastError(), HasSubstr("neither a regular file nor a folder"));

    // The page's own navigation to it fails at once, and says so.
    const auto done = control().WaitForDocumentAfter(
        [&] { PageOf(backend())->runJavaScript(QStringLiteral("location.href = 'fifo'")); }, 5s);
    // The wait must end as Failed in particular. The message is checked only for the address,
    // since its wording differs between Qt versions.
    EXPECT_EQ(done.outcome, browser::DocumentWait::Failed) << Utf8(done.message());
    // Qt 6.4 says the request was blocked, Qt 6.8 that access was denied.
    EXPECT_THAT(Utf8(done.message()), HasSubstr(QUrl::fromLocalFile(fifo).toString().toStdString()));
}

// A font file of the system's, copied in: Qt cannot write one.
QString anyTrueTypeFont()
{
    QDirIterator it(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // Takes whichever font the iterator meets first, in no particular order. The result is empty
    // when there is no such file or no such folder, and the caller then skips.
    return it.hasNext() ? it.next() : QString();
}

// Follows a chain of two files: the page names a stylesheet, and the stylesheet names a font in a
// folder outside the page's own.
TEST_F(LocalPage, LoadsAFontItsStylesheetNames)
{
    const QString font = anyTrueTypeFont();
    if (font.isEmpty()) GTEST_SKIP() << "no TrueType font under /usr/share/fonts to copy";
    // QFile::copy does not create the target's folder.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("fonts"))));
    ASSERT_TRUE(QFile::copy(font, dir_.filePath(QStringLiteral("fonts/face.ttf"))));
    // An address in a stylesheet is relative to the stylesheet: from site/style.css,
    // ../fonts/face.ttf is the fonts folder beside site.
    write(QStringLiteral("site/style.css"), "@font-face { font-family: Own; src: url(../fonts/face.ttf); }");
    // No element uses the font, so the script asks for it by name. The promise gives the list of
    // faces loaded: one here, none if no rule matched. A rejection is written down as 'error', so
    // that a refused font fails at once and not after the ten seconds.
    write(QStringLiteral("site/page.html"), R"(<html><head><link rel="stylesheet" href="style.css"></head><body>
<script>
window.addEventListener('load', () => document.fonts.load('12px Own').then(
  faces => { document.body.textContent = JSON.stringify({ faces: faces.length }); },
  () => { document.body.textContent = JSON.stringify({ faces: 'error' }); }));
</script></body></html>)");
    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("site/page.html"))));
    EXPECT_EQ(pageAnswers().value(QLatin1String("faces")), 1);
}

// A form sent from one local page to another, which gives the second page's address a query.
TEST_F(LocalPage, NavigatesToAnotherLocalPage)
{
    // A form without a method uses GET, so its field goes into the address: b.html?q=v.
    write(QStringLiteral("a.html"),
          "<html><body><form action='b.html'><input name='q' value='v'></form></body></html>");
    write(QStringLiteral("b.html"), "<html><body>second</body></html>");
    ASSERT_TRUE(navigateAndWait(fileUrl(QStringLiteral("a.html"))));
    // runJavaScript returns before the script has run, so the submit and its navigation take place
    // during the wait.
    const auto done = control().WaitForDocumentAfter(
        [&] { PageOf(backend())->runJavaScript(QStringLiteral("document.forms[0].submit()")); }, 10s);
    ASSERT_TRUE(done) << Utf8(done.message());
    com::BSTR text;
    ASSERT_TRUE(com::Succeeded(body()->get_innerText(&text))) << lastError();
    EXPECT_EQ(Utf8(text), "second");
    // The query stays in the address the events report, though the file on disk is plain b.html.
    EXPECT_THAT(events().back().url, HasSubstr("b.html?q=v"));
}

}  // namespace
}  // namespace navorin::test
