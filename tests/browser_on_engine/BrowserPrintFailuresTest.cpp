// What a print refuses, and how it fails: commands and options it does not take,
// a printer that refuses (a paused one takes the job, to print when resumed),
// pages outside the document, waits nested too deeply, no PDF, a silent service
// and a job stopped halfway. Each says why and leaves nothing queued.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/browser_on_engine/PrintFixture.h"
#include "tests/support/InsideWaits.h"
#include "tests/support/LoopbackPort.h"

#include <navorin/com/ErrorInfo.h>

#include <cups/cups.h>
#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWebEnginePage>

#include <string>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

TEST_F(BrowserPrintBase, RefusesCommandsAndOptionsItDoesNotSupport)
{
    struct Case {
        com::OLECMDID cmd;
        com::OLECMDEXECOPT option;
    };
    const Case cases[] = {
        {com::OLECMDID_PRINT, com::OLECMDEXECOPT_SHOWHELP},
        {com::OLECMDID_PRINTPREVIEW, com::OLECMDEXECOPT_SHOWHELP},
        {com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_DONTPROMPTUSER},
        {static_cast<com::OLECMDID>(99), com::OLECMDEXECOPT_PROMPTUSER},
    };
    for (const Case& c : cases) {
        com::ClearErrorInfo();
        EXPECT_EQ(exec(c.cmd, c.option), com::OLECMDERR_E_NOTSUPPORTED) << c.cmd << "/" << c.option;
        EXPECT_THAT(lastError(), HasSubstr("not supported"));
    }
}

TEST_F(BrowserPrint, EachRefusalNamesThePrinterAndWhyAndLeavesNothingQueued)
{
    struct Case {
        const char* printer;
        const char* reason;
    };
    const Case cases[] = {
        {"refusing", "\"refusing\": the printer is not accepting jobs (Closed by the tests)"},
        {"textonly", "did not take the job for \"textonly\": Unsupported document-format"},
    };
    for (const Case& c : cases) {
        whenPrintDialogShows([&](QPrintDialog* dialog) { choosePrinter(dialog, QString::fromLatin1(c.printer)); });
        com::ClearErrorInfo();
        EXPECT_EQ(print(true), com::E_FAIL) << c.printer;
        EXPECT_THAT(lastError(), HasSubstr(c.reason));
        expectNoJob();
    }
}

TEST_F(BrowserPrint, APausedPrinterTakesTheJobWhichWaitsInItsQueue)
{
    // A service of the case's own: resuming its printer changes no other case's.
    PrivateCupsd own;
    if (!own.started()) GTEST_SKIP() << "no print service to print on: " << own.whyNot().toStdString();
    own.useFromThisThread();
    whenPrintDialogShows([](QPrintDialog* dialog) { choosePrinter(dialog, QStringLiteral("stopped")); });
    ::testing::internal::CaptureStderr();
    const com::HRESULT hr = print(true);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hr, com::S_OK) << lastError();
    // Once, among whatever else the engine writes there.
    EXPECT_THAT(told, HasSubstr("navorin: the printer \"stopped\" is paused (Paused by the tests): the job waits in "
                                "its queue until the printer is resumed.\n"));
    EXPECT_EQ(told.find("is paused"), told.rfind("is paused")) << told;
    EXPECT_EQ(own.activeJobs(), 1);
    EXPECT_FALSE(own.nextJob(300ms)) << "the paused printer printed";

    ASSERT_TRUE(own.resume(QStringLiteral("stopped")));
    const auto kept = own.nextJob();
    ASSERT_TRUE(kept) << "the job did not wait in the queue";
    EXPECT_EQ(kept->pages(), 2);
    EXPECT_THAT(kept->text().toStdString(), HasSubstr("Second page text"));
    EXPECT_EQ(kept->options.value(QStringLiteral("copies")), QStringLiteral("1"));
    EXPECT_TRUE(PumpUntil([&] { return own.activeJobs() == 0; }, 10s));
    cups().useFromThisThread();
}

TEST_F(BrowserPrint, PagesOutsideTheDocumentAreAnError)
{
    struct Case {
        int from;
        int to;
        const char* pages;
    };
    for (const Case c : {Case{5, 5, "5"}, Case{2, 3, "2-3"}}) {
        whenPrintDialogShows([c](QPrintDialog* dialog) {
            choosePrinter(dialog, QStringLiteral("keep"));
            child<QRadioButton>(dialog, "printRange")->click();
            child<QSpinBox>(dialog, "to")->setValue(c.to);
            child<QSpinBox>(dialog, "from")->setValue(c.from);
        });
        com::ClearErrorInfo();
        EXPECT_EQ(print(true), com::E_INVALIDARG) << c.pages;
        EXPECT_THAT(lastError(), HasSubstr(std::string("pages ") + c.pages + " are not all in the document: it has 2"));
        expectNoJob();
    }
    // The control goes on printing.
    ASSERT_EQ(print(false), com::S_OK) << lastError();
    EXPECT_EQ(job().pages(), 2);
}

TEST_F(BrowserPrint, APrintPastTheDepthCapIsRefusedBeforeAnythingIsSent)
{
    // Each wait of the print (on the page, the service, the PDF, the job) is the
    // eighth inside seven, and the ninth inside eight: refused, with nothing sent.
    struct Case {
        int waits;
        bool refused;
    };
    for (const Case c : {Case{7, false}, Case{8, true}}) {
        SCOPED_TRACE(c.waits);
        com::ClearErrorInfo();
        const com::HRESULT hr = InsideWaits(c.waits, [this] { return print(false); });
        if (c.refused) {
            EXPECT_EQ(hr, com::E_UNEXPECTED);
            EXPECT_THAT(lastError(), HasSubstr("Calls into the page are nested too deeply."));
            expectNoJob();
        } else {
            ASSERT_EQ(hr, com::S_OK) << lastError();
            EXPECT_EQ(job().pages(), 2);
        }
    }
}

TEST_F(BrowserPrint, PdfTheEngineCannotMakeIsAnError)
{
    killRendererIn(0ms);
    ASSERT_TRUE(PumpUntil([&] { return !PageOf(backend())->renderProcessPid(); }, 10s));
    com::ClearErrorInfo();
    EXPECT_EQ(print(false), com::E_FAIL);
    EXPECT_THAT(lastError(), HasSubstr("could not write the page as PDF"));
    expectNoJob();
}

TEST_F(BrowserPrint, SilentServiceEndsInTimeAndTheWindowGoesOn)
{
    const LoopbackPort silent(LoopbackPort::Kind::Silent);
    ASSERT_NE(silent.port(), 0);
    cupsSetServer(QStringLiteral("127.0.0.1:%1").arg(silent.port()).toUtf8().constData());
    const auto before = backend().callTimeout();
    backend().setCallTimeout(1500ms);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(50);
    for (const bool prompt : {false, true}) {
        bool dialogShown = false;
        if (prompt) {
            whenDialogShows<QPrintDialog>([&](QPrintDialog* dialog) {
                dialogShown = true;
                dialog->reject();
                return true;
            });
        }
        ticks = 0;
        QElapsedTimer clock;
        clock.start();
        com::ClearErrorInfo();
        EXPECT_EQ(print(prompt), com::E_TIMEOUT) << prompt;
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_THAT(lastError(), HasSubstr("the print service did not answer within 1.5 s"));
        // The event loop ran all along: a 50 ms timer fired through the wait.
        EXPECT_GE(ticks, static_cast<int>(clock.elapsed() / 50) / 2) << clock.elapsed() << " ms";
        EXPECT_FALSE(dialogShown) << "the dialog would have waited on the service";
    }
    backend().setCallTimeout(before);
}

TEST_F(BrowserPrint, JobTheServiceStopsHalfwayIsCancelled)
{
    // A service that takes no document larger than 2 kB: the job is made, its file refused.
    PrivateCupsd small(QStringLiteral("LimitRequestBody 2048"));
    if (!small.started()) GTEST_SKIP() << "no print service to print on: " << small.whyNot().toStdString();
    small.useFromThisThread();
    com::ClearErrorInfo();
    EXPECT_EQ(print(false), com::E_FAIL);
    EXPECT_THAT(lastError(), HasSubstr("did not take the job for \"keep\""));
    const int made = small.newestJobId();
    EXPECT_GT(made, 0) << "the job was not even made";
    EXPECT_FALSE(small.jobIsActive(made));
    EXPECT_EQ(small.activeJobs(), 0);
    EXPECT_FALSE(small.nextJob(300ms));
    cups().useFromThisThread();
}

}  // namespace
}  // namespace navorin::test
