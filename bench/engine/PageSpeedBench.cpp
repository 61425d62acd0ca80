// Prints how fast a page runs in a control that is not shown, beside its floor
// and its target: how soon a page's 50 ms timer is seen to have run, and how
// long a navigation to a 1 MB page over HTTP takes, ours beside a plain Qt
// WebEngine view on the same server, not shown and shown, each beside its page's
// own load event (a shown page is laid out while it is parsed, and its load event
// comes later). Then where the time of a 1 MB load goes, and when a program's first
// call after DocumentComplete is answered. Every figure is the median of several runs.

#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestServer.h"
#include <navorin/control/BrowserControl.h>
#include <navorin/page_automation/Navorin.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace navorin::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 7;
constexpr double kTimerFloor = 50.0;
constexpr double kTimerTarget = 100.0;
// Our DocumentComplete follows the engine's loadFinished and one round trip.
constexpr double kNavigateAllowance = 15.0;
// Where the engine tells the page its response's status, DocumentComplete comes at
// the page's own load event: within this of it.
constexpr double kLoadEventRatio = 1.1;

std::string bigPage()
{
    std::string html = "<!DOCTYPE html><html><head><title>big</title></head><body>";
    for (int i = 0; html.size() < 1000000; ++i) {
        const auto n = std::to_string(i);
        html += "<p id='p" + n + "'>Paragraph " + n + " of a long page, written to weigh one megabyte.</p>\n";
    }
    return html + "</body></html>";
}

// Field "set" holds when the page set its timer (epoch ms, the page's clock);
// field "f" changes when the timer has run.
const char TimerPage[] =
    "<!DOCTYPE html><html><body><form><input name='f' value='before'><input name='set' value=''></form>"
    "<script>addEventListener('load',()=>{const f=document.forms[0];"
    "f.set.value=String(performance.timeOrigin+performance.now());"
    "setTimeout(()=>{f.f.value='after'},50);});</script></body></html>";

double nowEpochMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string runsText(const std::vector<double>& v)
{
    std::string text;
    for (double x : v) text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(x + 0.5));
    return text;
}

// Runs a script in the page's main world and waits for its answer.
std::optional<QVariant> evaluate(QWebEnginePage* page, const QString& script)
{
    return navorin::test::EvaluateInPage(*page, script, 10s);
}

// Where the last navigation of page went, in ms from since (epoch ms, the clock
// the page's timeOrigin reads): response received, DOM interactive, load event ended.
struct PageTiming {
    double responseEnd = 0;
    double domInteractive = 0;
    double loadEventEnd = 0;
    // The engine's loadFinished, where it was waited for.
    double finished = 0;
};
std::optional<PageTiming> timingOf(QWebEnginePage* page, double since)
{
    const auto timing = evaluate(
        page, QStringLiteral("(()=>{const n=performance.getEntriesByType('navigation')[0];"
                             "return [n.responseEnd,n.domInteractive,n.loadEventEnd,performance.timeOrigin];})()"));
    if (!timing) return std::nullopt;
    const QVariantList t = timing->toList();
    // The page's clock starts only once the engine has begun the navigation.
    const double origin = t.value(3).toDouble() - since;
    return PageTiming{origin + t.value(0).toDouble(), origin + t.value(1).toDouble(), origin + t.value(2).toDouble()};
}

// Reads until seen() holds, each read straight after the one before: a read is a
// round trip that waits for its answer, so a pause between them would only add to
// the time measured.
bool readUntil(const std::function<bool()>& seen, std::chrono::milliseconds timeout)
{
    return navorin::test::PumpUntil(seen, timeout, 0ms);
}

// A plain Qt WebEngine view, as a program without our control would have it.
class PlainView {
public:
    explicit PlainView(bool shown) : window_(std::make_unique<QWidget>())
    {
        window_->resize(800, 600);
        profile_ = new QWebEngineProfile(window_.get());
        page_ = new QWebEnginePage(profile_, window_.get());
        auto* view = new QWebEngineView(window_.get());
        view->resize(800, 600);
        view->setPage(page_);
        if (shown) window_->show();
    }
    ~PlainView()
    {
        delete page_;
        window_.reset();
    }
    PlainView(const PlainView&) = delete;
    PlainView& operator=(const PlainView&) = delete;

    // load() until loadFinished, in ms; nothing when it did not finish.
    std::optional<double> load(const std::string& url)
    {
        QSignalSpy finished(page_, &QWebEnginePage::loadFinished);
        QElapsedTimer clock;
        clock.start();
        loadedAt_ = nowEpochMs();
        page_->load(QUrl(QString::fromStdString(url)));
        if (finished.isEmpty() && !finished.wait(30000)) return std::nullopt;
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    QWebEnginePage* page() const { return page_; }
    // When the last load() was called, on the clock the page's timeOrigin reads.
    double loadedAt() const { return loadedAt_; }

private:
    double loadedAt_ = 0;
    std::unique_ptr<QWidget> window_;
    QWebEngineProfile* profile_ = nullptr;
    QWebEnginePage* page_ = nullptr;
};

// Our control over the real engine.
class OurControl {
public:
    explicit OurControl(bool shown) : window_(std::make_unique<QWidget>())
    {
        window_->resize(800, 600);
        auto engine = std::make_unique<browser::WebEngineBackend>(window_.get());
        backend_ = engine.get();
        control_ = new browser::BrowserControl(std::move(engine), window_.get());
        control_->resize(800, 600);
        QObject::connect(PageOf(*backend_), &QWebEnginePage::loadFinished, window_.get(),
                         [this] { engineFinishedAt_ = nowEpochMs(); });
        if (shown) window_->show();
    }

    // Navigate until the top frame's DocumentComplete, in ms.
    std::optional<double> navigate(const std::string& url) const
    {
        const std::u16string address = navorin::test::U16(url);
        QElapsedTimer clock;
        clock.start();
        navigatedAt_ = nowEpochMs();
        engineFinishedAt_ = 0;
        const auto done = control_->NavigateAndWait(address, 30s);
        const auto ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!done) {
            std::fprintf(stderr, "page_speed_bench: %s\n", navorin::test::Utf8(done.message()).c_str());
            return std::nullopt;
        }
        return ms;
    }
    com::IWebBrowser2* web() const { return control_->DefaultInterface(); }
    // The demo's search on the page shown: its first form's "q" filled and the form
    // submitted, until the results page is complete, in ms.
    std::optional<double> search(const std::u16string& text) const
    {
        QElapsedTimer clock;
        clock.start();
        const auto done = control_->WaitForDocumentAfter(
            [&] {
                navorin::TNavorin nav(web());
                nav.WebFormNames();
                const classlib::UnicodeString form = nav.Forms()[0];
                nav.WebFormFields(form);
                nav.WebFormSetFieldValue(nav.Forms().IndexOf(form), u"q", text);
                nav.WebFormSubmit(nav.Forms().IndexOf(form));
            },
            30s);
        const auto ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!done) {
            std::fprintf(stderr, "page_speed_bench: %s\n", navorin::test::Utf8(done.message()).c_str());
            return std::nullopt;
        }
        return ms;
    }
    // Deletes the control, in ms until its profile is gone too (a load the engine
    // still runs may keep it a while, lest it turn into a download).
    std::optional<double> destroy()
    {
        const QPointer<QWebEngineProfile> profile = PageOf(*backend_)->profile();
        QElapsedTimer clock;
        clock.start();
        window_.reset();
        if (!navorin::test::PumpUntil([&] { return profile.isNull(); }, 10s, 1ms)) return std::nullopt;
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    QWebEnginePage* page() const { return PageOf(*backend_); }
    // When the last navigate() was called, on the clock the page's timeOrigin reads.
    double navigatedAt() const { return navigatedAt_; }
    // When the engine's loadFinished of the last navigate() came, 0 until it has.
    double engineFinishedAt() const { return engineFinishedAt_; }

private:
    mutable double navigatedAt_ = 0;
    mutable double engineFinishedAt_ = 0;
    std::unique_ptr<QWidget> window_;
    browser::WebEngineBackend* backend_ = nullptr;
    browser::BrowserControl* control_ = nullptr;
};

// A program's first call after DocumentComplete, in ms from Navigate: the page's
// load event, DocumentComplete, when the call's script ran in the page and when
// its answer came, and the engine's own loadFinished.
struct FirstCall {
    double loadEvent = 0;
    double complete = 0;
    double ran = 0;
    double answered = 0;
    double engineFinished = 0;
};
std::optional<FirstCall> firstCallAfterComplete(OurControl& ours, const std::string& url)
{
    const auto complete = ours.navigate(url);
    if (!complete) return std::nullopt;
    const double since = ours.navigatedAt();
    const auto ran = evaluate(ours.page(), QStringLiteral("[performance.timeOrigin+performance.now(),"
                                                          "performance.timeOrigin+performance.getEntriesByType("
                                                          "'navigation')[0].loadEventEnd]"));
    const double answered = nowEpochMs();
    if (!ran) return std::nullopt;
    if (!navorin::test::PumpUntil([&] { return ours.engineFinishedAt() > 0; }, 10s, 1ms)) return std::nullopt;
    const QVariantList t = ran->toList();
    return FirstCall{t.value(1).toDouble() - since, *complete, t.value(0).toDouble() - since, answered - since,
                     ours.engineFinishedAt() - since};
}

// The median of one field of each run's figures.
template <typename Figures>
double medianOf(const std::vector<Figures>& runs, double Figures::*field)
{
    std::vector<double> v;
    v.reserve(runs.size());
    for (const auto& r : runs) v.push_back(r.*field);
    return median(v);
}

// Each run's first call after DocumentComplete, after one run to warm up; fewer
// than kRuns when one failed.
std::vector<FirstCall> firstCalls(OurControl& ours, const std::string& url)
{
    std::vector<FirstCall> calls;
    for (int run = -1; run < kRuns; ++run) {
        const auto c = firstCallAfterComplete(ours, url + "?run=" + std::to_string(400 + run));
        if (c && run >= 0) calls.push_back(*c);
    }
    return calls;
}

void printFirstCalls(const char* what, const std::vector<FirstCall>& calls)
{
    const auto of = [&](double FirstCall::*field) { return medianOf(calls, field); };
    std::printf("  %-22s %8.1f %9.1f %10.1f %9.1f %9.1f\n", what, of(&FirstCall::loadEvent), of(&FirstCall::complete),
                of(&FirstCall::ran), of(&FirstCall::answered), of(&FirstCall::engineFinished));
}

// From the timer's start (the page's clock) to the change seen by the reader.
std::optional<double> timerThroughNavorin(OurControl& ours, const std::string& url)
{
    if (!ours.navigate(url)) return std::nullopt;
    navorin::TNavorin nav(ours.web());
    bool changed = false;
    double seen = 0;
    const bool done = readUntil(
        [&] {
            changed = nav.WebFormFieldValue(0, u"f") == u"after";
            seen = nowEpochMs();
            return changed;
        },
        10s);
    if (!done) return std::nullopt;
    return seen - QString::fromStdU16String(nav.WebFormFieldValue(0, u"set")).toDouble();
}

std::optional<double> timerThroughPlainView(PlainView& plain, const std::string& url)
{
    if (!plain.load(url)) return std::nullopt;
    QString set;
    double seen = 0;
    const bool done = readUntil(
        [&] {
            const auto v =
                evaluate(plain.page(), QStringLiteral("[document.forms[0].f.value,document.forms[0].set.value]"));
            seen = nowEpochMs();
            if (!v) return false;
            const QVariantList fields = v->toList();
            set = fields.value(1).toString();
            return fields.value(0).toString() == QStringLiteral("after");
        },
        10s);
    if (!done) return std::nullopt;
    return seen - set.toDouble();
}

// Medians of kRuns, after one run to warm the engine up; nothing if a run failed.
std::optional<std::vector<double>> repeat(const std::function<std::optional<double>(int run)>& once)
{
    if (!once(-1)) return std::nullopt;
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        const auto ms = once(i);
        if (!ms) return std::nullopt;
        runs.push_back(*ms);
    }
    return runs;
}

// Two measurements taken in turns, so that both see the machine alike.
std::pair<std::optional<std::vector<double>>, std::optional<std::vector<double>>> inTurns(
    const std::function<std::optional<double>(int run)>& first,
    const std::function<std::optional<double>(int run)>& second)
{
    if (!first(-1) || !second(-1)) return {};
    std::vector<double> a, b;
    for (int i = 0; i < kRuns; ++i) {
        const auto x = first(i);
        const auto y = second(i);
        if (!x || !y) return {};
        a.push_back(*x);
        b.push_back(*y);
    }
    return {a, b};
}

std::string fresh(const std::string& url, int run) { return url + "?run=" + std::to_string(run); }

// Each run's load of a plain view, in ms from load() as ours is measured from
// Navigate; fewer than kRuns when one failed.
std::vector<PageTiming> timingsOf(PlainView& plain, const std::string& big)
{
    std::vector<PageTiming> timings;
    for (int run = 0; run < kRuns; ++run) {
        const auto ms = plain.load(fresh(big, 100 + run));
        auto timing = ms ? timingOf(plain.page(), plain.loadedAt()) : std::nullopt;
        if (!timing) break;
        timing->finished = *ms;
        timings.push_back(*timing);
    }
    return timings;
}

// Shown, each run's DocumentComplete beside its own page's load event: a shown
// page is laid out and painted while it loads, and its load event comes later.
struct ShownLoads {
    std::optional<std::vector<double>> plain, ours;
    std::vector<PageTiming> plainTimings, oursTimings;
};
ShownLoads shownLoads(const std::string& big)
{
    ShownLoads shown;
    OurControl oursShown(true);
    PlainView plainShown(true);
    std::tie(shown.plain, shown.ours) = inTurns(
        [&](int run) -> std::optional<double> {
            const auto ms = plainShown.load(fresh(big, 200 + run));
            const auto timing = ms ? timingOf(plainShown.page(), plainShown.loadedAt()) : std::nullopt;
            if (!timing) return std::nullopt;
            if (run >= 0) shown.plainTimings.push_back(*timing);
            return ms;
        },
        [&](int run) -> std::optional<double> {
            const auto ms = oursShown.navigate(fresh(big, 200 + run));
            const auto timing = ms ? timingOf(oursShown.page(), oursShown.navigatedAt()) : std::nullopt;
            if (!timing) return std::nullopt;
            if (run >= 0) shown.oursTimings.push_back(*timing);
            return ms;
        });
    return shown;
}

// One row of the table; false when its runs did not finish.
bool printRow(const char* what, const std::optional<std::vector<double>>& runs, const std::string& floor,
              const std::string& target, std::optional<bool> met)
{
    if (!runs) {
        std::printf("%-52s %s\n", what, "FAILED (a load or read did not finish)");
        return false;
    }
    const char* verdict = !met ? "" : *met ? "met" : "missed";
    std::printf("%-52s %9.1f %12s %14s %7s   runs: %s\n", what, median(*runs), floor.c_str(), target.c_str(), verdict,
                runsText(*runs).c_str());
    return true;
}

// The whole run; main() only hands over.
int Run(int argc, char** argv)
{
    navorin::test::PrepareEngineProcess();
    QApplication app(argc, argv);

    navorin::test::TestServer server;
    server.addPage("/big.html", bigPage());
    server.addPage("/timer.html", TimerPage);
    server.addPage("/small.html", "<!DOCTYPE html><html><body><p>small</p></body></html>");
    server.addPage("/search.html", "<!DOCTYPE html><html><body><form action='/results.html'><input name='q'>"
                                   "<input type='submit' value='Buscar'></form></body></html>");
    server.addPage("/results.html", "<!DOCTYPE html><html><body><p>results</p></body></html>");
    const std::string small = server.url("/small.html");
    const std::string big = server.url("/big.html");
    const std::string timer = server.url("/timer.html");

    bool failed = false;
    const auto report = [&](const char* what, const std::optional<std::vector<double>>& runs, const std::string& floor,
                            const std::string& target,
                            std::optional<bool> met) { failed = !printRow(what, runs, floor, target, met) || failed; };
    auto number = [](double x) { return std::to_string(static_cast<int>(x + 0.5)); };

    std::printf("%-52s %9s %12s %14s %7s\n", "measurement (ms)", "median", "floor", "target", "");

    OurControl oursHidden(false);
    PlainView plainHidden(false);
    const auto oursTimer = repeat([&](int) { return timerThroughNavorin(oursHidden, timer); });
    report("50 ms timer seen, control not shown (ours)", oursTimer, number(kTimerFloor), "<= " + number(kTimerTarget),
           oursTimer ? std::optional(median(*oursTimer) <= kTimerTarget) : std::nullopt);
    const auto plainTimer = repeat([&](int) { return timerThroughPlainView(plainHidden, timer); });
    report("50 ms timer seen, plain view not shown", plainTimer, number(kTimerFloor), "", std::nullopt);

    const auto [plainLoad, oursLoad] = inTurns([&](int run) { return plainHidden.load(fresh(big, run)); },
                                               [&](int run) { return oursHidden.navigate(fresh(big, run)); });
    // The page's own load event, in its own clock: what the engine's loadFinished
    // cannot precede.
    const std::vector<PageTiming> plainTimings = plainLoad ? timingsOf(plainHidden, big) : std::vector<PageTiming>{};
    std::optional<std::vector<double>> loadEvent;
    if (plainTimings.size() == kRuns) {
        loadEvent.emplace();
        for (const auto& t : plainTimings) loadEvent->push_back(t.loadEventEnd);
    }

    const double allowed = plainLoad ? median(*plainLoad) + kNavigateAllowance : 0;
    report("navigate to a 1 MB page, control not shown (ours)", oursLoad,
           plainLoad ? number(median(*plainLoad)) + " plain" : "-", "<= " + number(allowed),
           oursLoad && plainLoad ? std::optional(median(*oursLoad) <= allowed) : std::nullopt);
    report("load() a 1 MB page, plain view not shown", plainLoad,
           loadEvent ? number(median(*loadEvent)) + " onload" : "-", "", std::nullopt);

    const auto [plainSmall, oursSmall] = inTurns([&](int run) { return plainHidden.load(fresh(small, run)); },
                                                 [&](int run) { return oursHidden.navigate(fresh(small, run)); });
    report("navigate to a small page, control not shown (ours)", oursSmall,
           plainSmall ? number(median(*plainSmall)) + " plain" : "-", "", std::nullopt);
    const auto oursSearch = repeat([&](int run) -> std::optional<double> {
        if (!oursHidden.navigate(fresh(server.url("/search.html"), run))) return std::nullopt;
        return oursHidden.search(u"navorin " + navorin::test::U16(std::to_string(run)));
    });
    report("the demo's search: fill, submit, results complete", oursSearch, "", "", std::nullopt);

    const ShownLoads shown = shownLoads(big);
    const auto& shownOurs = shown.ours;
    const auto& shownPlain = shown.plain;
    const double shownAllowed = shownPlain ? median(*shownPlain) + kNavigateAllowance : 0;
    report("navigate to a 1 MB page, control shown (ours)", shownOurs,
           shownPlain ? number(median(*shownPlain)) + " plain" : "-", "<= " + number(shownAllowed),
           shownOurs && shownPlain ? std::optional(median(*shownOurs) <= shownAllowed) : std::nullopt);
    report("load() a 1 MB page, plain view shown", shownPlain,
           shownPlain ? number(medianOf(shown.plainTimings, &PageTiming::loadEventEnd)) + " onload" : "-", "",
           std::nullopt);
    if (shownOurs) {
        const double floor = medianOf(shown.oursTimings, &PageTiming::loadEventEnd);
        report("navigate, control shown (ours), against its load event", shownOurs, number(floor) + " onload",
               "<= " + number(floor * kLoadEventRatio), std::optional(median(*shownOurs) <= floor * kLoadEventRatio));
    }

    // Against the page's own load event, in turns with the plain view's.
    if (oursLoad && loadEvent) {
        const double floor = median(*loadEvent);
        report("navigate to a 1 MB page (ours), against its load event", oursLoad, number(floor) + " onload",
               "<= " + number(floor * kLoadEventRatio), std::optional(median(*oursLoad) <= floor * kLoadEventRatio));
    }
    const auto teardown = repeat([&](int run) -> std::optional<double> {
        OurControl ours(false);
        if (!ours.navigate(fresh(big, 300 + run))) return std::nullopt;
        return ours.destroy();
    });
    report("destroy the control right after DocumentComplete, 1 MB", teardown, "", "", std::nullopt);

    // A program's first call after DocumentComplete, on a page just loaded.
    const std::vector<FirstCall> firstHidden = firstCalls(oursHidden, big);
    std::vector<FirstCall> firstShown;
    {
        OurControl oursShown(true);
        firstShown = firstCalls(oursShown, big);
    }
    const bool firstMeasured = firstHidden.size() == kRuns && firstShown.size() == kRuns;
    const auto answeredAfter = [&](const std::vector<FirstCall>& calls) -> std::optional<std::vector<double>> {
        if (!firstMeasured) return std::nullopt;
        std::vector<double> v;
        v.reserve(calls.size());
        for (const auto& c : calls) v.push_back(c.answered);
        return v;
    };
    report("navigate and a first call, control not shown (ours)", answeredAfter(firstHidden), "", "", std::nullopt);
    report("navigate and a first call, control shown (ours)", answeredAfter(firstShown), "", "", std::nullopt);

    if (loadEvent) {
        std::printf("\nwhere a plain view's 1 MB load goes (medians, ms from load()):\n"
                    "  response received %6.1f\n  DOM interactive   %6.1f   (parsing)\n"
                    "  load event ended  %6.1f   (the page's own load)\n"
                    "  loadFinished      %6.1f   (after the renderer lays out and paints the whole page)\n",
                    medianOf(plainTimings, &PageTiming::responseEnd),
                    medianOf(plainTimings, &PageTiming::domInteractive),
                    medianOf(plainTimings, &PageTiming::loadEventEnd), medianOf(plainTimings, &PageTiming::finished));
    }
    if (shownOurs && shownPlain) {
        std::printf("\nwhere a shown 1 MB load goes (medians, ms from load() or Navigate):\n"
                    "                      plain view    ours\n"
                    "  response received   %10.1f  %6.1f\n  DOM interactive     %10.1f  %6.1f   (parsing)\n"
                    "  load event ended    %10.1f  %6.1f   (the page's own load)\n"
                    "  loadFinished / DocumentComplete %6.1f  %6.1f\n",
                    medianOf(shown.plainTimings, &PageTiming::responseEnd),
                    medianOf(shown.oursTimings, &PageTiming::responseEnd),
                    medianOf(shown.plainTimings, &PageTiming::domInteractive),
                    medianOf(shown.oursTimings, &PageTiming::domInteractive),
                    medianOf(shown.plainTimings, &PageTiming::loadEventEnd),
                    medianOf(shown.oursTimings, &PageTiming::loadEventEnd), median(*shownPlain), median(*shownOurs));
    }
    if (firstMeasured) {
        std::printf("\na first call after DocumentComplete, 1 MB (medians, ms from Navigate):\n"
                    "  %-22s %8s %9s %10s %9s %9s\n",
                    "control", "onload", "complete", "call ran", "answered", "engine's end");
        printFirstCalls("not shown", firstHidden);
        printFirstCalls("shown", firstShown);
    }
    return failed ? 1 : 0;
}

}  // namespace
}  // namespace navorin::bench

int main(int argc, char** argv) { return navorin::bench::Run(argc, argv); }
