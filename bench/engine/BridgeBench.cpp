// Prints what one call into the page costs: a raw round trip to the renderer, a
// property read through the boundary (fresh and cached), a walk of a 200-field
// form with its round-trip count, and the round trips of each TNavorin operation
// beside their budget.

#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/RoundTripBudgets.h"
#include "tests/support/TestServer.h"
#include <navorin/control/BrowserControl.h>
#include <navorin/mshtml/HtmlDocument.h>
#include <navorin/page_automation/Navorin.h>
#include <navorin/webengine/WebEngineBackend.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWebEnginePage>

#include <cstdio>
#include <functional>
#include <string>

namespace navorin::bench {
namespace {

using namespace std::chrono_literals;

// One row of the first table. Both numbers are per iteration, and roundTrips is a whole number, so
// a single trip spread over 200 cached reads shows as 0.
struct Figure {
    const char* what;
    double microseconds;
    std::uint64_t roundTrips;
};

// Averages over the loop: the total in nanoseconds is divided by 1000 and by iterations, so
// 4,000,000 ns over 200 runs gives 20.0. iterations must be above zero.
double microsecondsPer(int iterations, const std::function<void()>& body)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i) body();
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / iterations;
}

// The names made here are used again in Run: the form is "big", and i = 150 gives the field f150
// with id id150 and value v150. The five links stand after the form, outside it.
std::string bigForm()
{
    std::string html = "<html><body><form name='big'>";
    for (int i = 0; i < 200; ++i) {
        const auto n = std::to_string(i);
        html += "<input name='f" + n + "' id='id" + n + "' value='v" + n + "'>";
    }
    html += "</form>";
    for (int i = 0; i < 5; ++i) html += "<a href='/link" + std::to_string(i) + "'>link</a>";
    return html + "</body></html>";
}

// The results of the calls are not examined one by one; failure shows as a null form, which Run
// tests before it measures anything on it.
com::ComPtr<com::IHTMLFormElement> firstForm(com::IWebBrowser2* web)
{
    com::ComPtr<com::IDispatch> disp;
    web->get_Document(&disp);
    com::ComPtr<com::IHTMLDocument2> doc;
    disp.As(&doc);
    com::ComPtr<com::IHTMLElementCollection> forms;
    if (doc) doc->get_forms(&forms);
    com::ComPtr<com::IDispatch> item;
    if (forms) forms->item(com::VARIANT::I4(0), com::VARIANT::Str({}), &item);
    com::ComPtr<com::IHTMLFormElement> form;
    item.As(&form);
    return form;
}

// Stops with false at the first failed call, except for the tag name, whose result is ignored. Per
// field it makes one item call and reads the id once, the tag name three times and the name once,
// so 200 fields mean 1200 calls besides the length. Setting that number against the counted round
// trips shows how much the boundary batches or caches.
bool walk(const com::ComPtr<com::IHTMLFormElement>& form)
{
    std::int32_t length = 0;
    if (com::Failed(form->get_length(&length))) return false;
    for (std::int32_t i = 0; i < length; ++i) {
        com::ComPtr<com::IDispatch> disp;
        if (com::Failed(form->item(com::VARIANT::I4(i), com::VARIANT::Str({}), &disp))) return false;
        com::ComPtr<com::IHTMLElement> element;
        com::ComPtr<com::IHTMLInputElement> input;
        com::BSTR id, tag, name;
        if (com::Failed(disp.As(&element)) || com::Failed(element->get_id(&id))) return false;
        for (int k = 0; k < 3; ++k) element->get_tagName(&tag);
        if (com::Failed(disp.As(&input)) || com::Failed(input->get_name(&name))) return false;
    }
    return true;
}

// The whole run; main() only hands over.
int Run(int argc, char** argv)
{
    navorin::test::PrepareEngineProcess();
    QApplication app(argc, argv);

    navorin::test::TestServer server;
    server.addPage("/big.html", bigForm());
    QWidget window;
    auto owned = std::make_unique<browser::WebEngineBackend>(&window);
    // Ownership moves into the control on the next line; this plain pointer stays behind for the
    // trip counter and the cache resets, and must not be used once window, the control's parent,
    // is gone.
    browser::WebEngineBackend* backend = owned.get();
    auto* control = new browser::BrowserControl(std::move(owned), &window);
    com::IWebBrowser2* web = control->DefaultInterface();
    if (const auto loaded = control->NavigateAndWait(navorin::test::U16(server.url("/big.html")), 20s); !loaded) {
        std::fprintf(stderr, "bridge_bench: the page did not load: %s\n",
                     navorin::test::Utf8(loaded.message()).c_str());
        return 1;
    }
    auto form = firstForm(web);
    if (!form) {
        std::fputs("bridge_bench: no form on the page\n", stderr);
        return 1;
    }

    std::vector<Figure> figures;
    constexpr int kIterations = 200;

    bool answered = true;
    const double raw = microsecondsPer(kIterations, [&] {
        // The evaluation stands left of the &&, so it still runs after an earlier failure and each
        // of the 200 iterations costs a real call, while one missing answer keeps answered false.
        answered = navorin::test::EvaluateInPage(*PageOf(*backend), QStringLiteral("1"), 10s,
                                                 QWebEngineScript::ApplicationWorld)
                       .has_value() &&
                   answered;
    });
    // The 1 is stated rather than counted, as the body makes one evaluation per iteration.
    figures.push_back({"raw runJavaScript round trip", raw, 1});
    if (!answered) {
        std::fputs("bridge_bench: a raw round trip had no answer\n", stderr);
        return 1;
    }

    com::ComPtr<com::IDispatch> first;
    form->item(com::VARIANT::I4(0), com::VARIANT::Str({}), &first);
    com::ComPtr<com::IHTMLInputElement> input;
    first.As(&input);
    auto before = RoundTrips(*backend);
    const double fresh = microsecondsPer(kIterations, [&] {
        // Resetting inside the timed body makes each read a fresh one; the time of the reset
        // itself is part of the figure.
        InvalidateCaches(*backend);
        com::BSTR value;
        input->get_value(&value);
    });
    figures.push_back({"value read through the boundary", fresh, (RoundTrips(*backend) - before) / kIterations});

    // Nothing is invalidated between the last fresh read and this loop, so it starts with the
    // value already read.
    before = RoundTrips(*backend);
    const double cached = microsecondsPer(kIterations, [&] {
        com::BSTR value;
        input->get_value(&value);
    });
    figures.push_back({"value read again, cached", cached, (RoundTrips(*backend) - before) / kIterations});

    InvalidateCaches(*backend);
    before = RoundTrips(*backend);
    bool walked = true;
    // A single pass, because a second one would find the caches filled by the first and pull the
    // average down.
    const double walkTime = microsecondsPer(1, [&] { walked = walk(form); });
    figures.push_back({"walk of a 200-field form", walkTime, RoundTrips(*backend) - before});
    before = RoundTrips(*backend);
    // walk comes first in the && so that all 20 passes run in full even if an earlier one failed.
    const double walkAgain = microsecondsPer(20, [&] { walked = walk(form) && walked; });
    figures.push_back({"the same walk again, cached", walkAgain, (RoundTrips(*backend) - before) / 20});

    std::printf("%-36s %14s %12s\n", "measurement", "microseconds", "round trips");
    for (const Figure& f : figures) {
        std::printf("%-36s %14.1f %12llu\n", f.what, f.microseconds, static_cast<unsigned long long>(f.roundTrips));
    }
    // Tested after the table is printed, so the figures can still be read when a walk failed.
    if (!walked) {
        std::fputs("bridge_bench: the walk failed\n", stderr);
        return 1;
    }

    // Every operation starts at the document, so each is measured from nothing
    // cached; the budget is one round trip per collection walked, per long text
    // and per write.
    navorin::TNavorin nav(web);
    const std::string saved = QDir::temp().filePath(QStringLiteral("bridge_bench_saved.html")).toStdString();
    struct Operation {
        const char* what;
        std::uint64_t budget;
        std::function<void()> run;
    };
    // The order matters, since the page is not loaded again between operations: f150 is read
    // before it is set, and the links are listed before WebAddHTML adds another.
    const Operation operations[] = {
        {"WebFormNames", test::budget::kWebFormNames, [&] { nav.WebFormNames(); }},
        {"WebFormGet", test::budget::kWebFormGet, [&] { (void)nav.WebFormGet(0); }},
        {"WebFormFields by name (200 fields)", test::budget::kWebFormFields, [&] { nav.WebFormFields(u"big"); }},
        {"WebFormFields of form 0 (200 fields)", test::budget::kWebFormFieldsOfFormZero,
         [&] { nav.WebFormFields(u""); }},
        {"WebFormFieldValue", test::budget::kWebFormFieldValue, [&] { (void)nav.WebFormFieldValue(0, u"f150"); }},
        {"WebFormSetFieldValue", test::budget::kWebFormSetFieldValue,
         [&] { nav.WebFormSetFieldValue(0, u"f150", u"set"); }},
        {"WebHTMLCode", test::budget::kWebHTMLCode, [&] { (void)nav.WebHTMLCode(); }},
        {"WebContent", test::budget::kWebContent, [&] { (void)nav.WebContent(); }},
        {"WebLinks", test::budget::kWebLinks, [&] { nav.WebLinks(); }},
        {"WebAddHTML", test::budget::kWebAddHTML, [&] { nav.WebAddHTML(u"<a href='/added'>added</a>"); }},
        {"WebSaveAsHTML", test::budget::kWebSaveAsHTML, [&] { nav.WebSaveAsHTML(navorin::test::U16(saved)); }},
    };
    std::printf("\n%-36s %12s %8s\n", "TNavorin operation", "round trips", "budget");
    bool withinBudget = true;
    for (const Operation& op : operations) {
        // Clearing before the counter is read keeps any trips it makes out of the operation's
        // count.
        nav.Clear();
        const auto tripsBefore = RoundTrips(*backend);
        try {
            op.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bridge_bench: %s failed: %s\n", op.what, e.what());
            return 1;
        }
        const auto trips = RoundTrips(*backend) - tripsBefore;
        // Meeting the budget exactly passes: with a budget of 2, 2 trips are fine and 3 are
        // marked. One excess settles the result, but the loop goes on so that the remaining rows
        // are printed too.
        withinBudget = withinBudget && trips <= op.budget;
        std::printf("%-36s %12llu %8llu%s\n", op.what, static_cast<unsigned long long>(trips),
                    static_cast<unsigned long long>(op.budget), trips <= op.budget ? "" : "  over budget");
    }
    QFile::remove(QString::fromStdString(saved));
    // The exit code lets a script notice an operation over its budget; the times above never
    // affect it.
    return withinBudget ? 0 : 1;
}

}  // namespace
}  // namespace navorin::bench

int main(int argc, char** argv) { return navorin::bench::Run(argc, argv); }
