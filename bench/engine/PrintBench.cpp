// Prints what printing a 3-page page costs, side by side in one run on a print
// service of the benchmark's own (cupsd on a local socket, a queue whose backend
// keeps each job's file): Qt's own path (QWebEngineView::print onto a QPrinter for
// the queue, as the control printed before) beside the control's print command,
// which has the engine write the page as PDF and hands that to the service. For
// each: the time from the call to the job in the queue, the size of the file
// spooled and whether the page's text is in it; then the time the preview takes
// to show its pages, Qt's print preview beside the control's.

#include "tests/support/EngineTest.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TestServer.h"
#include "tests/support/Wait.h"
#include <navorin/control/BrowserControl.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace navorin::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kTodayRuns = 2;  // each takes seconds
constexpr int kRuns = 5;
constexpr double kQueuedTarget = 200.0;   // ms, the control's print
constexpr double kSizeTarget = 1.0 / 50;  // of today's
constexpr double kPreviewTarget = 300.0;  // ms
const char kText[] = "Third page, the last";

std::string threePages()
{
    std::string html = "<!DOCTYPE html><html><head><title>Three pages</title></head><body>";
    const char* names[] = {"First page", "Second page", kText};
    for (int page = 0; page < 3; ++page) {
        html += "<h1>" + std::string(names[page]) + "</h1>";
        for (int i = 0; i < 12; ++i) {
            html += "<p>Paragraph " + std::to_string(i) + " of a page that prints, with text to search for.</p>";
        }
        if (page < 2) html += "<div style='break-after: page'></div>";
    }
    return html + "</body></html>";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Path {
    std::vector<double> queuedMs;
    std::vector<double> sizes;
    bool text = true;
    bool failed = false;
};

// Runs the event loop until the service lists a job newer than since.
bool waitQueued(test::PrivateCupsd& cups, int since)
{
    return test::PumpUntil([&] { return cups.newestJobId() > since; }, 120s, 1ms);
}

void record(test::PrivateCupsd& cups, Path& path, double ms)
{
    const auto job = cups.nextJob(120s);
    if (!job) {
        path.failed = true;
        return;
    }
    path.queuedMs.push_back(ms);
    path.sizes.push_back(static_cast<double>(job->pdf.size()));
    path.text = path.text && job->text().contains(QString::fromLatin1(kText));
}

// Qt's own: the view prints onto a printer for the queue.
void printToday(QWebEngineView* view, test::PrivateCupsd& cups, Path& path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QStringLiteral("keep"));
    const int since = cups.newestJobId();
    // The printer goes only after the engine is done with it.
    bool finished = false;
    QObject::connect(
        view, &QWebEngineView::printFinished, view, [&] { finished = true; }, Qt::SingleShotConnection);
    QElapsedTimer clock;
    clock.start();
    view->print(&printer);
    const bool queued = waitQueued(cups, since);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!test::PumpUntil([&] { return finished; }, 120s)) {
        std::fputs("print_bench: Qt's own print did not finish\n", stderr);
        std::exit(1);
    }
    if (!queued) {
        path.failed = true;
        return;
    }
    record(cups, path, ms);
}

void printOurs(com::IWebBrowser2* web, test::PrivateCupsd& cups, Path& path)
{
    com::VARIANT in;
    com::VARIANT out;
    const int since = cups.newestJobId();
    QElapsedTimer clock;
    clock.start();
    const com::HRESULT hr = web->ExecWB(com::OLECMDID_PRINT, com::OLECMDEXECOPT_DONTPROMPTUSER, &in, &out);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (com::Failed(hr) || cups.newestJobId() <= since) {
        path.failed = true;
        return;
    }
    record(cups, path, ms);
}

// Whether a widget shows dark pixels (the page's text) yet.
bool drawn(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (qGray(image.pixel(x, y)) < 60) return true;
        }
    }
    return false;
}

// Times from the call until the open dialog shows its pages; show finds the
// widget that draws them in the modal dialog (nullptr while it has none).
std::optional<double> timePreview(const std::function<void()>& call, const std::function<QWidget*(QDialog*)>& pages)
{
    QElapsedTimer clock;
    std::optional<double> shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QWidget* widget = pages(dialog);
        if (widget && drawn(widget)) {
            shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            dialog->reject();
        } else if (clock.elapsed() > 30000) {
            dialog->reject();
        }
    });
    watch.start(5);
    clock.start();
    call();
    return shown;
}

void printRow(const char* what, const std::string& today, const std::string& ours, const std::string& target, bool met)
{
    std::printf("%-34s %22s %22s %14s  %s\n", what, today.c_str(), ours.c_str(), target.c_str(),
                met ? "met" : "MISSED");
}

std::string ms(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", value);
    return text;
}

int Run(int argc, char** argv)
{
    test::PrepareEngineProcess();
    QApplication app(argc, argv);
    test::PrivateCupsd cups;
    if (!cups.started()) {
        std::printf("print_bench: skipped, no print service to print on: %s\n", cups.whyNot().toUtf8().constData());
        return 0;
    }
    cups.useFromThisThread();

    test::TestServer server;
    server.addPage("/three.html", threePages());
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto owned = std::make_unique<browser::WebEngineBackend>(&window);
    auto* view = qobject_cast<QWebEngineView*>(owned->view());
    auto* control = new browser::BrowserControl(std::move(owned), &window);
    control->resize(900, 700);
    com::IWebBrowser2* web = control->DefaultInterface();
    if (const auto loaded = control->NavigateAndWait(test::U16(server.url("/three.html")), 20s); !loaded) {
        std::fprintf(stderr, "print_bench: the page did not load: %s\n", test::Utf8(loaded.message()).c_str());
        return 1;
    }

    Path today;
    Path ours;
    printOurs(web, cups, ours);  // warms the engine's PDF path up; not counted
    ours = {};
    for (int i = 0; i < std::max(kRuns, kTodayRuns); ++i) {
        if (i < kTodayRuns) printToday(view, cups, today);
        printOurs(web, cups, ours);
    }

    std::vector<double> qtPreview;
    std::vector<double> ourPreview;
    for (int i = 0; i < kRuns; ++i) {
        if (i < kTodayRuns) {
            QPrinter printer(QPrinter::HighResolution);
            QPrintPreviewDialog dialog(&printer, &window);
            QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, view, [&](QPrinter* onto) {
                bool done = false;
                QObject::connect(
                    view, &QWebEngineView::printFinished, view, [&] { done = true; }, Qt::SingleShotConnection);
                view->print(onto);
                (void)test::PumpUntil([&] { return done; }, 60s);
            });
            if (const auto t = timePreview([&] { dialog.exec(); },
                                           [](QDialog* d) -> QWidget* {
                                               auto* preview = d->findChild<QPrintPreviewWidget*>();
                                               return preview && preview->pageCount() > 0 ? preview : nullptr;
                                           })) {
                qtPreview.push_back(*t);
            }
        }
        const auto t = timePreview(
            [&] {
                com::VARIANT in;
                com::VARIANT out;
                (void)web->ExecWB(com::OLECMDID_PRINTPREVIEW, com::OLECMDEXECOPT_DONTPROMPTUSER, &in, &out);
            },
            [](QDialog* d) -> QWidget* {
                auto* pdf = d->findChild<QPdfView*>();
                return pdf && pdf->document() && pdf->document()->pageCount() == 3 ? pdf->viewport() : nullptr;
            });
        if (t) ourPreview.push_back(*t);
    }

    std::printf("print_bench: a 3-page page on a private print service, medians (%d runs of Qt's own, %d of ours)\n",
                kTodayRuns, kRuns);
    printRow("measurement", "Qt's own (view->print)", "PDF to the service", "target", true);
    if (today.failed || ours.failed || today.sizes.empty() || ours.sizes.empty()) {
        std::printf("print_bench: FAILED, a print did not reach the queue (Qt's own %s, ours %s)\n",
                    today.failed ? "failed" : "ok", ours.failed ? "failed" : "ok");
        return 1;
    }
    const double todayQueued = median(today.queuedMs);
    const double oursQueued = median(ours.queuedMs);
    printRow("call to job in the queue", ms(todayQueued), ms(oursQueued), "<= 200.0 ms", oursQueued <= kQueuedTarget);
    const double todaySize = median(today.sizes);
    const double oursSize = median(ours.sizes);
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.0f B (1/%.0f)", oursSize, todaySize / oursSize);
    printRow("spooled file", std::to_string(static_cast<long long>(todaySize)) + " B", ratio, "<= 1/50",
             oursSize <= todaySize * kSizeTarget);
    printRow("page's text in the spooled file", today.text ? "yes" : "no", ours.text ? "yes" : "no", "yes", ours.text);
    const bool previewMeasured = !ourPreview.empty() && ourPreview.size() == static_cast<size_t>(kRuns);
    printRow("preview shows its pages", qtPreview.empty() ? "n/a" : ms(median(qtPreview)),
             previewMeasured ? ms(median(ourPreview)) : "not shown", "<= 300.0 ms",
             previewMeasured && median(ourPreview) <= kPreviewTarget);
    return 0;
}

}  // namespace
}  // namespace navorin::bench

int main(int argc, char** argv) { return navorin::bench::Run(argc, argv); }
