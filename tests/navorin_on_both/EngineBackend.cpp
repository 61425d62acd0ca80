/*
 * Runs the shared TNavorin cases against the real web engine. The instantiation at the end gives
 * the suite a factory, and each case's SetUp makes a fresh EngineBackend from it, which owns an
 * engine fixture. A page goes out as HTML from the fixture's server, TNavorin then drives the
 * fixture's control, and a value is checked by a script run in the page, not through the class
 * under test.
 */
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/navorin_on_both/NavorinOnBothSuite.h"
#include "tests/support/EngineTest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>

#include <string>

namespace navorin::test {

namespace {

// The engine fixture's window, control, backend and server, held by a backend
// rather than run as a test of its own.
class EngineHarness final : public EngineTest {
public:
    using EngineTest::backend;
    using EngineTest::browser;
    using EngineTest::loadPage;

private:
    // The framework's body for a test, left empty so that the class can be made as a plain member.
    void TestBody() override {}
};

class EngineBackend final : public PageBackend {
public:
    bool load(const PageFixture& page) override
    {
        const std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" +
                                 Utf8(RenderBody(page)) + "</body></html>";
        // The counter rises before use, so the first page is /page1.html and the next /page2.html:
        // no two loads of a backend share a path.
        const auto loaded = harness_.loadPage("/page" + std::to_string(++pages_) + ".html", html);
        if (!loaded) ADD_FAILURE() << loaded.message();
        return static_cast<bool>(loaded);
    }

    com::IWebBrowser2* browser() override { return harness_.browser(); }

    std::optional<std::u16string> documentValue(int form, const std::u16string& name) override
    {
        // A JSON document holds an array or an object at its top, not a bare string, so the name
        // travels in an array of one: q becomes ["q"], and the script takes [0] of it. Quotes and
        // backslashes in the name come out escaped.
        const QString quoted = QString::fromUtf8(
            QJsonDocument(QJsonArray{QString::fromStdU16String(name)}).toJson(QJsonDocument::Compact));
        // The name is filled in last, so a percent sign followed by a digit in it is not taken for
        // a place to fill.
        const QString script = QStringLiteral("(function () { const f = document.forms[%1]; if (!f) return null;"
                                              " const e = f.elements.namedItem(%2[0]);"
                                              " return e && typeof e.value === 'string' ? e.value : null; })()")
                                   .arg(form)
                                   .arg(quoted);
        const auto result = EvaluateInPage(*PageOf(harness_.backend()), script, std::chrono::seconds(20));
        if (!result) {
            ADD_FAILURE() << "the page did not answer the value query";
            return std::nullopt;
        }
        // Null stands for a missing form, a missing element or a value that is no string. An empty
        // field answers an empty string, which is a value.
        if (result->isNull() || !result->isValid()) return std::nullopt;
        return result->toString().toStdU16String();
    }

private:
    EngineHarness harness_;
    int pages_ = 0;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engine, NavorinOnBackend,
                         ::testing::Values(BackendFactory{"Engine", [] { return std::make_unique<EngineBackend>(); }}),
                         BackendName);

}  // namespace navorin::test
