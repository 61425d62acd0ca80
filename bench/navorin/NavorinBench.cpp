// TNavorin on the real engine beside the floor: the same job done by one
// hand-written runJavaScript (or document.write for loads) on the same page, in
// the same run. Each pair is timed in alternating rounds and the medians are
// compared; the table gives the ratio, its target, and the round trips our call
// took.

#include "bench/support/PeakMemory.h"
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestServer.h"
#include <navorin/classlib/Application.h>
#include <navorin/classlib/CodePage.h>
#include <navorin/control/BrowserControl.h>
#include <navorin/page_automation/Navorin.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace navorin::bench {
namespace {

class Engine {
public:
    explicit Engine(bool shown)
    {
        auto backend = std::make_unique<browser::WebEngineBackend>(&window_);
        backend_ = backend.get();
        control_ = new browser::BrowserControl(std::move(backend), &window_);
        window_.resize(800, 600);
        if (shown) window_.show();
        nav_ = std::make_unique<navorin::TNavorin>(control_->DefaultInterface());
    }

    navorin::TNavorin& nav() { return *nav_; }
    QWebEnginePage& page() { return *PageOf(*backend_); }
    browser::WebEngineBackend& backend() { return *backend_; }
    navorin::test::TestServer& server() { return server_; }

    bool open(const std::string& path) { return navigate(server_.url(path)); }

    // A hand-written script in the page's own world, waited for; an invalid answer
    // when the renderer gives none within two minutes (it may have ended).
    QVariant runJavaScript(const QString& script)
    {
        return navorin::test::EvaluateInPage(page(), script, std::chrono::minutes(2)).value_or(QVariant());
    }

    // The next page in a renderer of its own. A renderer that held a 20 MB
    // document (1.5 million nodes, 37,000 memory mappings) and gets another before
    // the first is collected passes the system's limit of 65,530 mappings and
    // ends. A page of the other of the server's two hosts is another site, which
    // the engine puts in another renderer, unless the page before was a blank one
    // whose renderer takes whatever site comes next: then once more.
    bool freshRenderer()
    {
        const qint64 before = page().renderProcessPid();
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string url = server_.url("/small.html");
            if (onOtherHost_) url.replace(url.find("127.0.0.1"), 9, "localhost");
            onOtherHost_ = !onOtherHost_;
            if (!navigate(url)) return false;
            if (page().renderProcessPid() != before) return true;
        }
        return false;
    }

private:
    bool navigate(const std::string& url)
    {
        const auto done = control_->NavigateAndWait(navorin::test::U16(url), std::chrono::seconds(60));
        if (!done) std::fprintf(stderr, "navorin_bench: %s\n", navorin::test::Utf8(done.message()).c_str());
        return static_cast<bool>(done);
    }

    navorin::test::TestServer server_;
    QWidget window_;
    browser::BrowserControl* control_ = nullptr;
    browser::WebEngineBackend* backend_ = nullptr;
    std::unique_ptr<navorin::TNavorin> nav_;
    bool onOtherHost_ = false;
};

Engine* engine = nullptr;

std::string FormsPage(int forms)
{
    std::string html = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < forms; ++i) html += "<form name='form" + std::to_string(i) + "'><input name='q'></form>";
    return html + "</body></html>";
}

std::string FieldsPage(int fields)
{
    std::string html = "<!DOCTYPE html><html><body><form name='big'>";
    for (int i = 0; i < fields; ++i) {
        const auto n = std::to_string(i);
        switch (i % 4) {
        case 0: html += "<input name='in" + n + "' value='value " + n + "'>"; break;
        case 1: html += "<select name='sel" + n + "'><option>a</option></select>"; break;
        case 2: html += "<textarea name='ta" + n + "'>text " + n + "</textarea>"; break;
        default: html += "<button type='button' id='b" + n + "'>b</button>"; break;
        }
    }
    return html + "</form></body></html>";
}

std::string LinksPage(int links)
{
    std::string html = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < links; ++i) {
        const auto n = std::to_string(i);
        html += "<a href='/section/page" + n + ".html' title='t" + n + "'>link " + n + "</a>\n";
    }
    return html + "</body></html>";
}

std::string BigBody(std::size_t bytes)
{
    std::string html = "<!DOCTYPE html><html><head><title>big</title></head><body>";
    const std::string row = "<p>0123456789 abcdefghij klmnopqrst uvwxyz <b>bold</b> text</p>\n";
    html.reserve(bytes + 64);
    while (html.size() < bytes) html += row;
    return html + "<p>the end</p></body></html>";
}

// A page as text reads: paragraphs of 40 words, every tenth block a one-row
// table and every tenth a two-item list, which innerText lays out otherwise.
std::string ProsePage(std::size_t bytes, const std::string& word = "word")
{
    std::string html = "<!DOCTYPE html><html><head><title>prose</title></head><body>";
    std::string paragraph = "<p>";
    for (int w = 0; w < 40; ++w) paragraph += (w ? " " : "") + word + std::to_string(w);
    paragraph += "</p>\n";
    html.reserve(bytes + 256);
    for (int block = 0; html.size() < bytes; ++block) {
        if (block % 10 == 3) {
            html += "<table><tr><td>cell one</td><td>cell two</td><td>cell three</td></tr></table>\n";
        } else if (block % 10 == 7) {
            html += "<ul><li>first item</li><li>second item</li></ul>\n";
        } else {
            html += paragraph;
        }
    }
    return html + "<p>the end</p></body></html>";
}

QString JsonArrayOf(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
}

std::filesystem::path SavePath(const char* who)
{
    return std::filesystem::temp_directory_path() / (std::string("navorin-bench-") + who + ".html");
}

// How much this process grows over its resident size at the start while body
// runs, in MiB.
double PeakGrowthMiB(const std::function<void()>& body)
{
    // Settle what earlier runs left behind first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    navorin::test::Pump(std::chrono::milliseconds(300));
    const auto m = navorin::bench::MeasurePeakMemory(body);
    return m.riseBytes() < 0 ? -1 : static_cast<double>(m.riseBytes()) / (1024 * 1024);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Pair {
    const char* what;
    const char* floorWhat;
    std::string page;  // served path to open first, or empty
    std::function<bool()> ours;
    std::function<bool()> floor;
    double target;
    int iterations;  // calls per round
    int rounds;
    // Run before each round of each side, outside the time.
    std::function<void()> before = {};
};

struct Result {
    double ours = 0;
    double floor = 0;
    double roundTrips = 0;
    bool ok = true;
};

double MillisecondsPer(int iterations, const std::function<bool()>& body, bool& ok,
                       const std::function<void()>& before = {})
{
    if (before) before();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i) {
        try {
            ok = body() && ok;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "navorin_bench: %s\n", e.what());
            ok = false;
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6 / iterations;
}

Result Measure(const Pair& p)
{
    Result r;
    if (!p.page.empty() && !engine->open(p.page)) {
        r.ok = false;
        return r;
    }
    // One call of each first: the engine compiles and caches on first use.
    MillisecondsPer(1, p.ours, r.ok, p.before);
    MillisecondsPer(1, p.floor, r.ok, p.before);
    std::vector<double> ours, floor;
    const auto tripsBefore = RoundTrips(engine->backend());
    for (int round = 0; round < p.rounds; ++round) {
        // Alternating, so that drift in the machine's load falls on both.
        if (round % 2 == 0) {
            ours.push_back(MillisecondsPer(p.iterations, p.ours, r.ok, p.before));
            floor.push_back(MillisecondsPer(p.iterations, p.floor, r.ok, p.before));
        } else {
            floor.push_back(MillisecondsPer(p.iterations, p.floor, r.ok, p.before));
            ours.push_back(MillisecondsPer(p.iterations, p.ours, r.ok, p.before));
        }
    }
    r.roundTrips = static_cast<double>(RoundTrips(engine->backend()) - tripsBefore) / (p.rounds * p.iterations);
    r.ours = Median(ours);
    r.floor = Median(floor);
    return r;
}

void PrintRow(const Pair& p, const Result& r)
{
    const double ratio = r.floor > 0 ? r.ours / r.floor : 0;
    // A target of 0: the figure is given for comparison only.
    const char* verdict = !r.ok ? "FAILED" : p.target <= 0 ? "" : ratio <= p.target ? "met" : "missed";
    std::printf("%-34s %10.3f %10.3f  %-30s %6.2fx  %5.2fx  %-6s %5.1f\n", p.what, r.ours, r.floor, p.floorWhat, ratio,
                p.target, verdict, r.roundTrips);
}

// Prints the row of the peak memory of one 20 MB load, ours beside the floor's,
// each from a fresh renderer and in turns; false when a load did not happen or a
// size could not be read. load(ours) loads and says whether it did; loadedWhole
// then checks our load, outside the measurement.
bool PeakMemoryRow(Engine& e, const std::function<bool(bool ours)>& load, const std::function<bool()>& loadedWhole)
{
    std::vector<double> oursPeaks, floorPeaks;
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        for (const bool ours : {false, true}) {
            e.freshRenderer();
            bool loaded = true;
            const double peak = PeakGrowthMiB([&] {
                try {
                    loaded = load(ours);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "navorin_bench: %s\n", error.what());
                    loaded = false;
                }
            });
            if (ours && loaded) loaded = loadedWhole();
            // A load that did not happen, or a size that could not be read, is no figure.
            ok = ok && loaded && peak >= 0;
            (ours ? oursPeaks : floorPeaks).push_back(peak);
        }
    }
    const double oursPeak = Median(oursPeaks);
    const double floorPeak = Median(floorPeaks);
    const double peakRatio = floorPeak > 0 ? oursPeak / floorPeak : 0;
    const char* verdict = !ok ? "FAILED" : peakRatio <= 1.2 ? "met" : "missed";
    std::printf("%-34s %7.0f MB %7.0f MB  %-30s %6.2fx  %5.2fx  %-6s\n", "peak memory growth, 20 MB load", oursPeak,
                floorPeak, "document.write", peakRatio, 1.2, verdict);
    return ok;
}

// The whole run; main() only hands over.
int Run(int argc, char** argv)
{
    navorin::test::PrepareEngineProcess();
    QApplication app(argc, argv);
    classlib::SetProcessMessagesHook([] { navorin::test::ProcessPostedEvents(); });

    // --not-shown: the control's window is never shown, as in a program that
    // automates pages without showing them.
    const bool notShown = argc > 1 && std::string(argv[1]) == "--not-shown";
    const int firstArgument = notShown ? 2 : 1;
    Engine e(!notShown);
    engine = &e;
    auto& nav = e.nav();
    auto& server = e.server();
    server.addPage("/forms.html", FormsPage(100));
    server.addPage("/fields.html", FieldsPage(200));
    server.addPage("/fields20.html", FieldsPage(20));
    server.addPage("/links.html", LinksPage(1000));
    server.addPage("/small.html", "<!DOCTYPE html><html><body><p>small</p></body></html>");
    server.addPage("/big.html", BigBody(std::size_t{1} << 20));
    server.addPage("/prose.html", ProsePage(std::size_t{1} << 20));
    server.addPage("/typeset.html", ProsePage(std::size_t{1} << 20, "\u201cword\u201d\u2014"));
    server.addPage("/replaced.html", ProsePage(std::size_t{1} << 20, "\ufffdword"));

    const QString big1 = QString::fromStdString(BigBody(std::size_t{1} << 20));
    const QString big20 = QString::fromStdString(BigBody(std::size_t{20} << 20));
    const std::u16string big1u = big1.toStdU16String();
    const std::u16string big20u = big20.toStdU16String();
    const auto oursFile = classlib::FromSystemCodePage(SavePath("ours").string());
    const QString floorFile = QString::fromStdString(SavePath("floor").string());

    // The same check after both loads, in the page, so neither pays for bringing
    // the text back; textContent, because innerText would lay out the whole page
    // first.
    const auto loadedWhole = [&] {
        return e.runJavaScript(QStringLiteral("document.body.lastElementChild.textContent === 'the end'")).toBool();
    };
    // The hand-written floor of a load: the text as a JSON literal, written into
    // the shown document.
    const auto documentWrite = [&](const QString& html) {
        e.runJavaScript(QStringLiteral("document.open();document.write(") + JsonArrayOf(html) +
                        QStringLiteral("[0]);document.close();true"));
        if (loadedWhole()) return true;
        std::fputs("navorin_bench: document.write did not load the whole text\n", stderr);
        return false;
    };

    // One script reading the fields of the 200-field form, by name or by position.
    const auto fieldsOfTheBigForm = [&] {
        return e.runJavaScript(QStringLiteral("Array.from(document.forms[0].elements, e => "
                                              "['INPUT','SELECT','TEXTAREA'].includes(e.tagName) ? e.name : e.id)"))
                   .toList()
                   .size() == 200;
    };
    const std::vector<Pair> pairs = {
        {"WebFormNames, 100 forms", "runJavaScript", "/forms.html",
         [&] {
             nav.Forms().Clear();
             nav.WebFormNames();
             return nav.Forms().Count() == 100;
         },
         [&] {
             return e.runJavaScript(QStringLiteral("Array.from(document.forms, f => f.name)")).toList().size() == 100;
         },
         1.2, 30, 5},
        {"WebFormFields, 200 fields", "runJavaScript", "/fields.html",
         [&] {
             nav.Fields().Clear();
             nav.WebFormFields(u"big");
             return nav.Fields().Count() == 200;
         },
         fieldsOfTheBigForm, 1.2, 30, 5},
        {"WebFormFields of form 0, 200 f.", "runJavaScript", "/fields.html",
         [&] {
             nav.Fields().Clear();
             nav.WebFormFields(u"");
             return nav.Fields().Count() == 200;
         },
         fieldsOfTheBigForm, 1.2, 30, 5},
        {"WebFormGet of a 200-field form", "runJavaScript", "/fields.html", [&] { return bool(nav.WebFormGet(0)); },
         [&] { return e.runJavaScript(QStringLiteral("document.forms[0] !== undefined")).toBool(); }, 0, 30, 5},
        {"WebFormGet of a 20-field form", "runJavaScript", "/fields20.html", [&] { return bool(nav.WebFormGet(0)); },
         [&] { return e.runJavaScript(QStringLiteral("document.forms[0] !== undefined")).toBool(); }, 0, 30, 5},
        {"WebFormFieldValue, 20 fields", "runJavaScript", "/fields20.html",
         [&] { return nav.WebFormFieldValue(0, u"in12") == u"value 12"; },
         [&] {
             return e.runJavaScript(QStringLiteral("document.forms[0].elements.namedItem('in12').value")).toString() ==
                    QStringLiteral("value 12");
         },
         0, 30, 5},
        {"WebFormFieldValue", "runJavaScript", "/fields.html",
         [&] { return nav.WebFormFieldValue(0, u"in100") == u"value 100"; },
         [&] {
             return e.runJavaScript(QStringLiteral("document.forms[0].elements.namedItem('in100').value")).toString() ==
                    QStringLiteral("value 100");
         },
         0, 30, 5},
        {"WebLinks, 1,000 links", "runJavaScript", "/links.html",
         [&] {
             nav.Links().Clear();
             nav.WebLinks();
             return nav.Links().Count() == 1000;
         },
         [&] {
             return e.runJavaScript(QStringLiteral("Array.from(document.links, a => a.href)")).toList().size() == 1000;
         },
         1.2, 20, 5},
        {"WebHTMLCode, 1 MB", "runJavaScript", "/big.html",
         [&] { return nav.WebHTMLCode().size() > (std::size_t{1} << 20); },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerHTML")).toString().size() > (1 << 20); }, 1.2,
         10, 5},
        {"WebContent, 1 MB", "runJavaScript", "/big.html", [&] { return nav.WebContent().size() > 500000; },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerText")).toString().size() > 500000; }, 1.2, 10,
         5},
        {"WebHTMLCode, 1 MB prose", "runJavaScript", "/prose.html",
         [&] { return nav.WebHTMLCode().size() > (std::size_t{1} << 20); },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerHTML")).toString().size() > (1 << 20); }, 1.1,
         10, 5},
        {"WebContent, 1 MB prose", "runJavaScript", "/prose.html", [&] { return nav.WebContent().size() > 500000; },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerText")).toString().size() > 500000; }, 1.1, 10,
         5},
        {"WebHTMLCode, typeset prose", "runJavaScript", "/typeset.html",
         [&] { return nav.WebHTMLCode().size() > (std::size_t{1} << 19); },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerHTML")).toString().size() > (1 << 19); }, 1.1,
         10, 5},
        {"WebContent, typeset prose", "runJavaScript", "/typeset.html",
         [&] { return nav.WebContent().size() > 300000; },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerText")).toString().size() > 300000; }, 1.1, 10,
         5},
        // U+FFFD is also what a lone surrogate becomes on the way back: such a text
        // is asked for again, checked.
        {"WebContent, prose with U+FFFD", "runJavaScript", "/replaced.html",
         [&] { return nav.WebContent().size() > 300000; },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerText")).toString().size() > 300000; }, 0, 10,
         5},
        // The first read of a page just complete, as a program reads after Navigate:
        // each call on a fresh load, outside the time, so the read lays the page out.
        {"WebHTMLCode, prose, first read", "runJavaScript", "/prose.html",
         [&] { return nav.WebHTMLCode().size() > (std::size_t{1} << 20); },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerHTML")).toString().size() > (1 << 20); }, 1.1,
         1, 9, [&] { e.open("/prose.html"); }},
        {"WebContent, prose, first read", "runJavaScript", "/prose.html",
         [&] { return nav.WebContent().size() > 500000; },
         [&] { return e.runJavaScript(QStringLiteral("document.body.innerText")).toString().size() > 500000; }, 1.1, 1,
         9, [&] { e.open("/prose.html"); }},
        {"WebSaveAsHTML, 1 MB", "runJavaScript + QFile", "/big.html",
         [&] {
             nav.WebSaveAsHTML(oursFile);
             return std::filesystem::file_size(SavePath("ours")) > (std::size_t{1} << 20);
         },
         [&] {
             const QString html =
                 e
                     .runJavaScript(QStringLiteral(
                         "(document.doctype ? new XMLSerializer().serializeToString(document.doctype) : '') + "
                         "document.documentElement.outerHTML"))
                     .toString();
             QFile f(floorFile);
             return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(html.toUtf8()) > (1 << 20);
         },
         1.2, 10, 5},
        {"WebLoadHTML, 1 MB", "document.write", "",
         [&] {
             nav.WebLoadHTML(big1u);
             return loadedWhole();
         },
         [&] { return documentWrite(big1); }, 1.1, 2, 7},
        {"WebLoadHTML, 20 MB", "document.write", "",
         [&] {
             nav.WebLoadHTML(big20u);
             return loadedWhole();
         },
         [&] { return documentWrite(big20); }, 1.1, 1, 3, [&] { e.freshRenderer(); }},
    };

    std::printf("%-34s %10s %10s  %-30s %7s  %6s  %-6s %5s\n", "operation (median ms per call)", "ours", "floor",
                "floor is", "ratio", "target", "", "trips");
    {
        std::vector<double> trips;
        for (int round = 0; round < 5; ++round) {
            bool ok = true;
            const auto bare = [&] { return e.runJavaScript(QStringLiteral("1")).toInt() == 1; };
            trips.push_back(MillisecondsPer(50, bare, ok));
        }
        std::printf("%-34s %10s %10.3f  %-30s\n", "a bare round trip", "", Median(trips), "runJavaScript(\"1\")");
    }
    // An argument picks the operations whose name contains it.
    const std::string only = argc > firstArgument ? argv[firstArgument] : "";
    // A row that could not be measured fails the run, as in the other benchmarks.
    bool failed = false;
    for (const Pair& p : pairs) {
        if (std::string(p.what).find(only) == std::string::npos) continue;
        const Result r = Measure(p);
        failed = failed || !r.ok;
        PrintRow(p, r);
        std::fflush(stdout);
    }

    if (!only.empty() && std::string("peak memory").find(only) == std::string::npos) return failed ? 1 : 0;
    const bool peakFailed = !PeakMemoryRow(
        e,
        [&](bool ours) {
            if (!ours) return documentWrite(big20);
            nav.WebLoadHTML(big20u);
            return true;
        },
        loadedWhole);

    std::filesystem::remove(SavePath("ours"));
    std::filesystem::remove(SavePath("floor"));
    classlib::SetProcessMessagesHook({});
    return failed || peakFailed ? 1 : 0;
}

}  // namespace
}  // namespace navorin::bench

int main(int argc, char** argv) { return navorin::bench::Run(argc, argv); }
