// Many controls loading at once, as a program with many controls starts: N
// controls (1, 8, 64) each told to navigate, then the program waits, its event
// loop running, until every one's top document is complete. Beside it the floor,
// N plain Qt WebEngine views loading the same page until each one's loadFinished,
// each in a profile of its own as each control is (the target is against these),
// and in the one default profile, where the engine lets pages share renderers;
// and, where Node, playwright-core and a Chromium are at hand, N pages of one
// browser driven by Playwright. Each figure is the time from the first navigation
// to the last document, and the memory the N took: the proportional set size of
// this process and every process it started (Chromium's renderers among them),
// after the loads, over what it was before the N were made, per control. The
// last column is the library's own part: how long after its page's loadFinished
// each control's DocumentComplete came, so that one control's wait is seen not to
// hold another's.

#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestServer.h"
#include <navorin/com/Variant.h>
#include <navorin/control/BrowserControl.h>
#include <navorin/mshtml/WebBrowser.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace navorin::bench {
namespace {

using namespace std::chrono_literals;

// Ours against the plain views that have a profile each, as each control has.
constexpr double kTimeTarget = 1.1;
constexpr double kMemoryTarget = 1.2;
constexpr auto kDeadline = 120s;

// A page of a modest size, with a style and a script, as a form page has.
std::string Page()
{
    std::string html = "<!DOCTYPE html><html><head><title>one of many</title>"
                       "<style>p{margin:2px}</style></head><body><form name='f'><input name='q'></form>";
    for (int i = 0; i < 200; ++i) html += "<p>Paragraph " + std::to_string(i) + " of a page many controls load.</p>\n";
    return html + "<script>document.title += ' (ready)';</script></body></html>";
}

// The processes this one started, itself included: Chromium's zygote and
// renderers are its descendants.
std::vector<pid_t> ProcessTree()
{
    std::vector<pid_t> tree{::getpid()};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const std::string tasks = "/proc/" + std::to_string(tree[i]) + "/task";
        for (const QFileInfo& task :
             QDir(QString::fromStdString(tasks)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            std::ifstream children(task.filePath().toStdString() + "/children");
            for (pid_t child = 0; children >> child;) tree.push_back(child);
        }
    }
    return tree;
}

// The tree's proportional set size in bytes: shared pages are counted once
// between the processes that share them, so the sum is what the tree costs.
std::int64_t TreePss()
{
    std::int64_t total = 0;
    for (const pid_t pid : ProcessTree()) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            if (line.rfind("Pss:", 0) == 0) total += std::stoll(line.substr(4)) * 1024;
        }
    }
    return total;
}

struct Figure {
    double ms = 0;
    double mibPerControl = 0;
    bool ok = true;
    // Ours only: how long after its page's own loadFinished each control's
    // DocumentComplete came, the mean and the longest: the library's part.
    double lagMeanMs = 0;
    double lagMaxMs = 0;
};

// Lets what the last round destroyed go, renderers included, so that the next
// round's memory starts from the same floor.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        navorin::test::Pump(300ms);
    }
}

// Times start() until the last of n calls back, the event loop running; then
// measures.
using Start = std::function<void(const std::function<void()>& oneDone)>;
Figure Time(int n, std::int64_t before, const Start& start)
{
    Figure f;
    QElapsedTimer timer;
    timer.start();
    f.ok = navorin::test::RunUntilCalled(
        [&](const std::function<void()>& ended) {
            auto left = std::make_shared<int>(n);
            start([left, ended] {
                if (--*left == 0) ended();
            });
        },
        kDeadline);
    f.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // The renderers' memory settles a little after the load events.
    navorin::test::Pump(500ms);
    f.mibPerControl = static_cast<double>(TreePss() - before) / (1024.0 * 1024.0) / n;
    return f;
}

// Plain views in the default profile, or each in a profile of its own, as each
// control is: pages of different profiles never share a renderer.
Figure Plain(int n, const QString& url, bool profileEach)
{
    const std::int64_t before = TreePss();
    std::vector<std::unique_ptr<QWebEngineProfile>> profiles;
    std::vector<std::unique_ptr<QWebEngineView>> views;
    for (int i = 0; i < n; ++i) {
        views.push_back(std::make_unique<QWebEngineView>());
        if (!profileEach) continue;
        profiles.push_back(std::make_unique<QWebEngineProfile>());
        views.back()->setPage(new QWebEnginePage(profiles.back().get(), views.back().get()));
    }
    const Figure f = Time(n, before, [&](const std::function<void()>& oneDone) {
        for (auto& v : views) {
            QObject::connect(v.get(), &QWebEngineView::loadFinished, v.get(), [oneDone](bool ok) {
                if (ok) oneDone();
            });
            v->load(QUrl(url));
        }
    });
    // Each page before its profile.
    views.clear();
    Settle();
    profiles.clear();
    Settle();
    return f;
}

Figure Ours(int n, const std::u16string& url)
{
    const std::int64_t before = TreePss();
    std::vector<std::unique_ptr<browser::BrowserControl>> controls;
    std::vector<QWebEnginePage*> pages;
    controls.reserve(static_cast<std::size_t>(n));
    pages.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto backend = std::make_unique<browser::WebEngineBackend>(nullptr);
        pages.push_back(browser::PageOf(*backend));
        controls.push_back(std::make_unique<browser::BrowserControl>(std::move(backend), nullptr));
    }
    QElapsedTimer clock;
    clock.start();
    const auto now = [&clock] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
    std::vector<double> loaded(controls.size(), 0), complete(controls.size(), 0);
    // The connections end with this frame, whose vectors they write, whenever the
    // pages themselves go.
    QObject frame;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWebEnginePage* page = pages[i];
        QObject::connect(page, &QWebEnginePage::loadFinished, &frame, [&loaded, &now, i](bool) { loaded[i] = now(); });
    }
    Figure f = Time(n, before, [&](const std::function<void()>& oneDone) {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            browser::BrowserControl* control = controls[i].get();
            // The top document's DocumentComplete names the control's own object.
            control->setOnDocumentComplete(
                [oneDone, control, &complete, &now, i](QObject*, com::IDispatch* pDisp, com::VARIANT*) {
                    if (pDisp != control->DefaultInterface()) return;
                    complete[i] = now();
                    oneDone();
                });
            const auto m = com::VARIANT::Missing();
            if (com::Failed(control->DefaultInterface()->Navigate(url, m, m, m, m))) {
                std::fputs("many_controls_bench: Navigate refused\n", stderr);
            }
        }
    });
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const double lag = complete[i] - loaded[i];
        f.lagMeanMs += lag / n;
        f.lagMaxMs = std::max(f.lagMaxMs, lag);
    }
    // Handlers that point into this frame go before it does.
    for (auto& c : controls) c->setOnDocumentComplete({});
    controls.clear();
    Settle();
    return f;
}

// Playwright's figure for n pages of one browser, from bench/playwright; nullopt
// (with why on stderr) when it cannot run here.
std::optional<Figure> Playwright(int n, const std::string& url)
{
    const QString script = QStringLiteral(NAVORIN_SOURCE_DIR "/bench/playwright/many_pages.mjs");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) return std::nullopt;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(node, {script, QString::number(n), QString::fromStdString(url)});
    if (!p.waitForFinished(static_cast<int>(std::chrono::milliseconds(kDeadline).count())) || p.exitCode() != 0) {
        return std::nullopt;
    }
    // One line: "<ms> <MiB per page>".
    const QStringList words = QString::fromUtf8(p.readAllStandardOutput()).simplified().split(u' ');
    if (words.size() != 2) return std::nullopt;
    return Figure{words[0].toDouble(), words[1].toDouble(), true};
}

int Run(int argc, char** argv)
{
    navorin::test::PrepareEngineProcess();
    QApplication app(argc, argv);
    navorin::test::TestServer server;
    server.addPage("/one.html", Page());
    const std::string url = server.url("/one.html");
    const std::u16string url16 = navorin::test::U16(url);

    std::printf("%-8s %9s %13s %7s %6s %12s %7s  %8s %13s %7s %6s %12s  %17s  %15s\n", "controls", "ours ms",
                "plain, each ms", "ratio", "target", "plain, one ms", "ratio", "ours MiB", "plain, each", "ratio",
                "target", "plain, one", "playwright ms MiB", "lag mean/max ms");
    bool failed = false;
    const QString address = QString::fromStdString(url);
    // Warm the engine (its default profile, its zygote) once, outside the figures.
    Plain(1, address, false);
    for (const int n : {1, 8, 64}) {
        const int rounds = n == 1 ? 9 : n == 8 ? 5 : 2;
        std::vector<Figure> ours, each, one;
        for (int round = 0; round < rounds; ++round) {
            // In turns, so that drift in the machine's load falls on all.
            if (round % 2 == 0) {
                ours.push_back(Ours(n, url16));
                each.push_back(Plain(n, address, true));
                one.push_back(Plain(n, address, false));
            } else {
                one.push_back(Plain(n, address, false));
                each.push_back(Plain(n, address, true));
                ours.push_back(Ours(n, url16));
            }
        }
        const auto median = [](std::vector<Figure> v, double Figure::*field) {
            std::sort(v.begin(), v.end(), [&](const Figure& x, const Figure& y) { return x.*field < y.*field; });
            return v[v.size() / 2].*field;
        };
        bool ok = true;
        for (const auto* side : {&ours, &each, &one}) {
            for (const auto& f : *side) ok = ok && f.ok;
        }
        failed = failed || !ok;
        const double oursMs = median(ours, &Figure::ms), eachMs = median(each, &Figure::ms),
                     oneMs = median(one, &Figure::ms);
        const double oursMiB = median(ours, &Figure::mibPerControl), eachMiB = median(each, &Figure::mibPerControl),
                     oneMiB = median(one, &Figure::mibPerControl);
        const double lagMean = median(ours, &Figure::lagMeanMs), lagMax = median(ours, &Figure::lagMaxMs);
        const auto pw = Playwright(n, url);
        const std::string pwText =
            pw ? std::to_string(static_cast<int>(pw->ms)) + " " + std::to_string(static_cast<int>(pw->mibPerControl))
               : "-";
        std::printf(
            "%-8d %9.1f %13.1f %6.2fx %5.2fx %12.1f %6.2fx  %8.1f %13.1f %6.2fx %5.2fx %12.1f  %17s  %7.1f/%-7.1f%s\n",
            n, oursMs, eachMs, oursMs / eachMs, kTimeTarget, oneMs, oursMs / oneMs, oursMiB, eachMiB,
            eachMiB > 0 ? oursMiB / eachMiB : 0, kMemoryTarget, oneMiB, pwText.c_str(), lagMean, lagMax,
            !ok                              ? "  FAILED"
            : oursMs / eachMs <= kTimeTarget ? "  met"
                                             : "  missed");
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}

}  // namespace
}  // namespace navorin::bench

int main(int argc, char** argv) { return navorin::bench::Run(argc, argv); }
