#include "browser/control/BrowserControl.h"
#include "browser/webengine/WebEngineBackend.h"
#include "browser/webengine/WebEngineProcess.h"
#include "classlib/Application.h"
#include "classlib/CodePage.h"
#include "page_automation/Navorin.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// One engine for the whole run: starting Chromium dominates anything else.
class Engine {
public:
    Engine()
    {
        auto backend = std::make_unique<browser::WebEngineBackend>(&window_);
        backend_ = backend.get();
        control_ = new browser::BrowserControl(std::move(backend), &window_);
        window_.resize(800, 600);
        window_.show();
        nav_ = std::make_unique<navorin::TNavorin>(control_->DefaultInterface());
    }

    navorin::TNavorin& nav() { return *nav_; }
    QWebEnginePage& page() { return *backend_->page(); }
    browser::WebEngineBackend& backend() { return *backend_; }

    // The engine's own load, waited for.
    void setHtml(const QString& html)
    {
        QEventLoop loop;
        QObject::connect(&page(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit,
                         Qt::SingleShotConnection);
        page().setHtml(html, QUrl(QStringLiteral("http://bench.test/")));
        loop.exec();
    }

    QVariant runJavaScript(const QString& script)
    {
        QVariant result;
        QEventLoop loop;
        page().runJavaScript(script, [&](const QVariant& v) {
            result = v;
            loop.quit();
        });
        loop.exec();
        return result;
    }

    QString toHtml()
    {
        QString html;
        QEventLoop loop;
        page().toHtml([&](const QString& h) {
            html = h;
            loop.quit();
        });
        loop.exec();
        return html;
    }

private:
    QWidget window_;
    browser::BrowserControl* control_ = nullptr;
    browser::WebEngineBackend* backend_ = nullptr;
    std::unique_ptr<navorin::TNavorin> nav_;
};

Engine* engine = nullptr;

QString FormsPage(int forms)
{
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < forms; ++i) html += QStringLiteral("<form name='form%1'><input name='q'></form>").arg(i);
    return html + QStringLiteral("</body></html>");
}

QString FieldsPage(int fields)
{
    QString html = QStringLiteral("<html><body><form name='big'>");
    for (int i = 0; i < fields; ++i) {
        switch (i % 4) {
        case 0: html += QStringLiteral("<input name='in%1'>").arg(i); break;
        case 1: html += QStringLiteral("<select name='sel%1'><option>a</option></select>").arg(i); break;
        case 2: html += QStringLiteral("<textarea name='ta%1'></textarea>").arg(i); break;
        default: html += QStringLiteral("<button type='button' id='b%1'>b</button>").arg(i); break;
        }
    }
    return html + QStringLiteral("</form></body></html>");
}

QString BigPage(qsizetype bytes)
{
    QString html = QStringLiteral("<html><body>");
    const QString row = QStringLiteral("<p>0123456789 abcdefghij klmnopqrst uvwxyz <b>bold</b> text</p>\n");
    html.reserve(bytes + 64);
    while (html.size() < bytes) html += row;
    return html + QStringLiteral("<p>the end</p></body></html>");
}

// Load's status is not reported, so a load that did not land must be caught here.
bool EndsWithMarker(navorin::TNavorin& nav)
{
    const std::u16string text = nav.WebContent();
    return text.size() > 16 && text.find(u"the end", text.size() - 16) != std::u16string::npos;
}

// A 20 MB page is a million and a half nodes; loading one again and again can
// exhaust the renderer's memory mappings, so the save and toHtml runs share the
// page that is already loaded when it is the right one.
int loadedMegabytes = 0;

void EnsureBigPage(int megabytes)
{
    if (loadedMegabytes == megabytes && EndsWithMarker(engine->nav())) return;
    loadedMegabytes = 0;
    engine->nav().WebLoadHTML(BigPage(megabytes * qsizetype{1024} * 1024).toStdU16String());
    if (EndsWithMarker(engine->nav())) loadedMegabytes = megabytes;
}

// One failed run must not end the whole benchmark: it is reported, and the
// engine is given a fresh page for the next one.
template <typename F>
void Guarded(benchmark::State& state, F&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        loadedMegabytes = 0;
        try {
            engine->nav().WebLoadHTML(u"<html><body>recovered</body></html>");
        } catch (const std::exception&) {
        }
    }
}

std::filesystem::path SavePath() { return std::filesystem::temp_directory_path() / "navorin-bench-save.html"; }

void BM_WebFormNames100(benchmark::State& state)
{
    engine->setHtml(FormsPage(100));
    const std::uint64_t tripsBefore = engine->backend().roundTrips();
    for (auto _ : state) {
        // The application drops the cache whenever it pumps; so does every pass here.
        engine->backend().invalidateCaches();
        engine->nav().Forms().Clear();
        engine->nav().WebFormNames();
        if (engine->nav().Forms().Count() != 100) state.SkipWithError("wrong form count");
    }
    state.counters["round_trips"] = benchmark::Counter(
        static_cast<double>(engine->backend().roundTrips() - tripsBefore), benchmark::Counter::kAvgIterations);
}

void BM_JsFormNames100(benchmark::State& state)
{
    engine->setHtml(FormsPage(100));
    for (auto _ : state) {
        const QVariant names = engine->runJavaScript(QStringLiteral("Array.from(document.forms, f => f.name)"));
        if (names.toList().size() != 100) state.SkipWithError("wrong form count");
    }
}

void BM_WebFormFields200(benchmark::State& state)
{
    engine->setHtml(FieldsPage(200));
    const std::uint64_t tripsBefore = engine->backend().roundTrips();
    for (auto _ : state) {
        engine->backend().invalidateCaches();
        engine->nav().Fields().Clear();
        engine->nav().WebFormFields(u"big");
        if (engine->nav().Fields().Count() != 200) state.SkipWithError("wrong field count");
    }
    state.counters["round_trips"] = benchmark::Counter(
        static_cast<double>(engine->backend().roundTrips() - tripsBefore), benchmark::Counter::kAvgIterations);
}

void BM_JsFormFields200(benchmark::State& state)
{
    engine->setHtml(FieldsPage(200));
    const QString script = QStringLiteral(
        "Array.from(document.forms[0].elements, e => "
        "['INPUT','SELECT','TEXTAREA'].includes(e.tagName) ? e.name : e.id)");
    for (auto _ : state) {
        if (engine->runJavaScript(script).toList().size() != 200) state.SkipWithError("wrong field count");
    }
}

void BM_WebLoadHTML(benchmark::State& state)
{
    const auto html = BigPage(state.range(0) * 1024 * 1024).toStdU16String();
    loadedMegabytes = 0;
    Guarded(state, [&] {
        for (auto _ : state) engine->nav().WebLoadHTML(html);
        if (!EndsWithMarker(engine->nav())) state.SkipWithError("the page did not load whole");
        else loadedMegabytes = static_cast<int>(state.range(0));
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 1024 * 1024);
}

void BM_SetHtml(benchmark::State& state)
{
    const QString html = BigPage(state.range(0) * 1024 * 1024);
    loadedMegabytes = 0;
    for (auto _ : state) engine->setHtml(html);
    if (!EndsWithMarker(engine->nav())) state.SkipWithError("the page did not load whole");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 1024 * 1024);
}

void BM_WebSaveAsHTML(benchmark::State& state)
{
    Guarded(state, [&] {
        EnsureBigPage(static_cast<int>(state.range(0)));
        if (!EndsWithMarker(engine->nav())) state.SkipWithError("the page did not load whole");
        const auto file = classlib::FromSystemCodePage(SavePath().string());
        for (auto _ : state) engine->nav().WebSaveAsHTML(file);
        if (std::filesystem::file_size(SavePath()) < static_cast<std::uintmax_t>(state.range(0)) * 1024 * 1024) {
            state.SkipWithError("the saved file is short");
        }
    });
    std::filesystem::remove(SavePath());
}

void BM_ToHtml(benchmark::State& state)
{
    Guarded(state, [&] {
        EnsureBigPage(static_cast<int>(state.range(0)));
        if (!EndsWithMarker(engine->nav())) state.SkipWithError("the page did not load whole");
        for (auto _ : state) {
            if (engine->toHtml().size() < state.range(0) * 1024 * 1024) state.SkipWithError("short page");
        }
    });
}

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// floorScale: how many floor runs make the same work (setHtml cannot take 20 MB).
void PrintRatio(const RatioReporter& r, const char* what, const std::string& ours, const std::string& floor,
                double target, double floorScale = 1)
{
    const auto a = r.times.find(ours);
    const auto b = r.times.find(floor);
    if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
    const double ratio = a->second / (b->second * floorScale);
    std::printf("%-40s %10.2f ms  vs %10.2f ms  = %5.2fx  (target %.0fx: %s)\n", what, a->second,
                b->second * floorScale, ratio,
                target, ratio <= target ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv)
{
    browser::PrepareWebEngineProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    classlib::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    benchmark::Initialize(&argc, argv);

    Engine e;
    engine = &e;
    e.setHtml(QStringLiteral("<html><body>warm up</body></html>"));

    using benchmark::kMillisecond;
    benchmark::RegisterBenchmark("WebFormNames/100forms", BM_WebFormNames100)->Unit(kMillisecond)->UseRealTime()->Iterations(30);
    benchmark::RegisterBenchmark("runJavaScript/formNames/100forms", BM_JsFormNames100)->Unit(kMillisecond)->UseRealTime()->Iterations(30);
    benchmark::RegisterBenchmark("WebFormFields/200fields", BM_WebFormFields200)->Unit(kMillisecond)->UseRealTime()->Iterations(30);
    benchmark::RegisterBenchmark("runJavaScript/formFields/200fields", BM_JsFormFields200)->Unit(kMillisecond)->UseRealTime()->Iterations(30);
    // 1 MB first, then 20 MB, so that each size is loaded as few times as possible.
    for (const int megabytes : {1, 20}) {
        benchmark::RegisterBenchmark("WebLoadHTML", BM_WebLoadHTML)->Arg(megabytes)->Unit(kMillisecond)->UseRealTime()->Iterations(3);
        if (megabytes == 1) {
            benchmark::RegisterBenchmark("setHtml", BM_SetHtml)->Arg(1)->Unit(kMillisecond)->UseRealTime()->Iterations(3);
        }
        benchmark::RegisterBenchmark("WebSaveAsHTML", BM_WebSaveAsHTML)->Arg(megabytes)->Unit(kMillisecond)->UseRealTime()->Iterations(3);
        benchmark::RegisterBenchmark("toHtml", BM_ToHtml)->Arg(megabytes)->Unit(kMillisecond)->UseRealTime()->Iterations(3);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTNavorin beside the engine's own work (real time per call):\n");
    PrintRatio(reporter, "WebFormNames, 100 forms", "WebFormNames/100forms/iterations:30/real_time",
               "runJavaScript/formNames/100forms/iterations:30/real_time", 3);
    PrintRatio(reporter, "WebFormFields, 200 fields", "WebFormFields/200fields/iterations:30/real_time",
               "runJavaScript/formFields/200fields/iterations:30/real_time", 3);
    PrintRatio(reporter, "WebLoadHTML 1 MB / setHtml 1 MB", "WebLoadHTML/1/iterations:3/real_time",
               "setHtml/1/iterations:3/real_time", 2);
    PrintRatio(reporter, "WebLoadHTML 20 MB / 20 x setHtml 1 MB", "WebLoadHTML/20/iterations:3/real_time",
               "setHtml/1/iterations:3/real_time", 2, 20);
    PrintRatio(reporter, "WebSaveAsHTML 1 MB / toHtml 1 MB", "WebSaveAsHTML/1/iterations:3/real_time",
               "toHtml/1/iterations:3/real_time", 2);
    PrintRatio(reporter, "WebSaveAsHTML 20 MB / toHtml 20 MB", "WebSaveAsHTML/20/iterations:3/real_time",
               "toHtml/20/iterations:3/real_time", 2);
    benchmark::Shutdown();
    classlib::SetProcessMessagesHook({});
    return 0;
}
