/*
 * Checks what print services answer and how that is put to the person. Two tables give a recording
 * service a ready-made outcome and compare the status and sentence that submit or probe makes of
 * it. The libcups service then meets a socket that does not exist and a port that stays silent,
 * which shows its time limit and its cap on nested waits. Those tests share the server setting of
 * libcups, which their fixture resets after each one. The last test writes PDF files.
 */
#include "browser/control/NestedWait.h"
#include "browser/print/CupsPrintService.h"
#include "browser/print/PdfFile.h"
#include "browser/print/RecordingPrintService.h"
#include "tests/support/InsideWaits.h"
#include "tests/support/LoopbackPort.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <ostream>

namespace navorin::test {
namespace {

using namespace std::chrono_literals;
using browser::PrintOutcome;
using Status = PrintOutcome::Status;

PrintOutcome Outcome(Status status, const char* printer, const char* reason, int jobId = 0)
{
    PrintOutcome outcome;
    outcome.status = status;
    outcome.printer = QString::fromUtf8(printer);
    outcome.reason = QString::fromUtf8(reason);
    outcome.jobId = jobId;
    return outcome;
}

// Goes through jobFor, so the job carries real options that can be compared later. An empty
// printer name stands for the default printer.
browser::PrintJob Job(const char* printer)
{
    browser::PrintChoices choices;
    choices.printer = QString::fromUtf8(printer);
    choices.title = QStringLiteral("Two pages");
    choices.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    return browser::jobFor(choices);
}

// Serves both tables. The note is compared for jobs alone; the probe test does not read it.
struct AnswerCase {
    const char* name;
    PrintOutcome outcome;
    com::HRESULT status;
    const char* sentence;   // what the person is shown ("" on success)
    const char* note = "";  // what stderr is told
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<AnswerCase>& param) { return param.param.name; }

// What the service may answer to a job, and what the person is shown.
const AnswerCase kJobAnswers[] = {
    {"Queued", Outcome(Status::Queued, "keep", "", 7), com::S_OK, ""},
    {"NoServiceOnTheDefaultPrinter", Outcome(Status::NoService, "", "No such file or directory (/run/none.sock)"),
     com::E_FAIL,
     "The page cannot be printed on \"the default printer\": the print service cannot be reached: No such file or "
     "directory (/run/none.sock)."},
    {"NoServiceOnANamedPrinter", Outcome(Status::NoService, "keep", "Connection refused (localhost)"), com::E_FAIL,
     "The page cannot be printed on \"keep\": the print service cannot be reached: Connection refused (localhost)."},
    {"TimedOutSaysTheLimit", Outcome(Status::TimedOut, "keep", "no answer in time"), com::E_TIMEOUT,
     "The page cannot be printed on \"keep\": the print service did not answer within 1.5 s."},
    {"NoDefaultPrinter", Outcome(Status::NoPrinter, "", "No default destination."), com::E_FAIL,
     "No printer is installed, so the page cannot be printed without a dialog."},
    {"NoSuchPrinter", Outcome(Status::NoPrinter, "lost", "The printer or class does not exist."), com::E_FAIL,
     "The page cannot be printed: there is no printer \"lost\" (The printer or class does not exist.)."},
    // As every other print takes it: the job waits until the printer is resumed.
    {"PausedPrinterTakesTheJobAndSaysOnceThatItWaits",
     Outcome(Status::QueuedPaused, "stopped", "Paused by the tests", 9), com::S_OK, "",
     "navorin: the printer \"stopped\" is paused (Paused by the tests): the job waits in its queue until the printer "
     "is resumed.\n"},
    {"PrinterRefuses", Outcome(Status::PrinterRefuses, "refusing", "Closed by the tests"), com::E_FAIL,
     "The page cannot be printed on \"refusing\": the printer is not accepting jobs (Closed by the tests)."},
    {"Rejected", Outcome(Status::Rejected, "textonly", "Unsupported document-format"), com::E_FAIL,
     "The print service did not take the job for \"textonly\": Unsupported document-format."},
    {"NestedTooDeeply", Outcome(Status::NestedTooDeeply, "keep", ""), com::E_UNEXPECTED,
     "Calls into the page are nested too deeply."},
};

class PrintServiceJobAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The job goes to "keep" in each case, while the sentence names the printer of the outcome: the
// row whose outcome says "lost" expects "lost", and NoServiceOnTheDefaultPrinter, with an empty
// name, expects "the default printer".
TEST_P(PrintServiceJobAnswer, BecomesTheStatusAndSentenceShown)
{
    const AnswerCase& c = GetParam();
    browser::RecordingPrintService service;
    service.answerJobsWith(c.outcome);
    const browser::PrintJob job = Job("keep");
    const QByteArray pdf("%PDF-1.4 two pages");
    ::testing::internal::CaptureStderr();
    // The 1500 ms limit comes back in the sentence of the timed out row as 1.5 s. Stderr is
    // captured around this call alone, so a row with no note also checks that nothing is written.
    const browser::Result<int> sent = service.submit(job, pdf, 1500ms);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.note);
    EXPECT_EQ(sent.status(), c.status);
    EXPECT_EQ(sent.description().toStdString(), c.sentence);
    // A paused printer counts as success too: its row gives S_OK and the job id 9, and the waiting
    // shows in the stderr note alone.
    if (sent.ok()) {
        EXPECT_EQ(sent.value(), c.outcome.jobId);
    }
    // The job reached the service as it was made, once.
    ASSERT_EQ(service.submitted().size(), 1);
    EXPECT_EQ(service.submitted().first().job.options, job.options);
    EXPECT_EQ(service.submitted().first().job.printer, QStringLiteral("keep"));
    EXPECT_EQ(service.submitted().first().pdf, pdf);
    EXPECT_EQ(service.submitted().first().limit, 1500ms);
    EXPECT_TRUE(service.probes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, PrintServiceJobAnswer, ::testing::ValuesIn(kJobAnswers), CaseName);

// Before a dialog, only a service that would hold it is an error.
const AnswerCase kProbeAnswers[] = {
    {"Answers", Outcome(Status::Queued, "keep", ""), com::S_OK, ""},
    {"NoServiceStillLetsAPrintGoToAFile", Outcome(Status::NoService, "", "Connection refused"), com::S_OK, ""},
    {"NoPrinterStillLetsAPrintGoToAFile", Outcome(Status::NoPrinter, "", "No default destination."), com::S_OK, ""},
    {"TimedOutWouldHoldTheDialog", Outcome(Status::TimedOut, "keep", "no answer in time"), com::E_TIMEOUT,
     "The page cannot be printed on \"the default printer\": the print service did not answer within 5 s."},
    {"NestedTooDeeply", Outcome(Status::NestedTooDeeply, "", ""), com::E_UNEXPECTED,
     "Calls into the page are nested too deeply."},
};

class PrintServiceProbeAnswer : public ::testing::TestWithParam<AnswerCase> {};

// A missing service or printer gives S_OK here, because the dialog can still print to a file. The
// TimedOut row has "keep" in its outcome, yet its sentence names the default printer, since probe
// is not given a printer.
TEST_P(PrintServiceProbeAnswer, FailsOnlyWhereADialogWouldWait)
{
    const AnswerCase& c = GetParam();
    browser::RecordingPrintService service;
    service.answerProbesWith(c.outcome);
    const browser::Result<> probed = service.probe(5s);
    EXPECT_EQ(probed.status(), c.status);
    EXPECT_EQ(probed.description().toStdString(), c.sentence);
    ASSERT_EQ(service.probes().size(), 1);
    EXPECT_EQ(service.probes().first(), 5s);
    EXPECT_TRUE(service.submitted().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, PrintServiceProbeAnswer, ::testing::ValuesIn(kProbeAnswers), CaseName);

// The libcups service where this thread's settings point, put back afterwards.
class CupsService : public ::testing::Test {
protected:
    // Null makes libcups forget the server set here and find its usual one again. This runs after
    // a failed assertion too, so a dead address does not reach the next test.
    void TearDown() override { cupsSetServer(nullptr); }
    static void pointAt(const QString& server) { cupsSetServer(server.toUtf8().constData()); }
    browser::CupsPrintService service_;
};

TEST_F(CupsService, NoServiceIsAnErrorForAJobAndNoneBeforeADialog)
{
    QTemporaryDir dir;
    // libcups takes a name that begins with a slash as a local socket. The folder exists but the
    // file does not, so connecting fails at once instead of running into the limit.
    pointAt(dir.filePath(QStringLiteral("none.sock")));
    EXPECT_TRUE(service_.probe(2s).ok()) << "a dialog can still print to a file";
    const browser::Result<int> sent = service_.submit(Job(""), QByteArray("%PDF-1.4"), 2s);
    EXPECT_EQ(sent.status(), com::E_FAIL);
    const std::string sentence = sent.description().toStdString();
    EXPECT_NE(sentence.find("cannot be printed on \"the default printer\": the print service cannot be reached"),
              std::string::npos)
        << sentence;
    EXPECT_NE(sentence.find("none.sock"), std::string::npos) << sentence;
}

TEST_F(CupsService, SilentServiceEndsInTimeAndTheEventLoopRunsMeanwhile)
{
    const LoopbackPort silent(LoopbackPort::Kind::Silent);
    ASSERT_NE(silent.port(), 0);
    pointAt(QStringLiteral("127.0.0.1:%1").arg(silent.port()));
    int ticks = 0;
    QTimer ticker;
    // The timer fires only when this thread's event loop runs, so the ticks show that the wait
    // turns the loop instead of blocking it.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    const std::function<com::HRESULT()> calls[] = {
        [&] { return service_.probe(400ms).status(); },
        [&] { return service_.submit(Job("keep"), QByteArray("%PDF-1.4"), 400ms).status(); },
    };
    for (const auto& call : calls) {
        // Counted anew for each call, or the ticks of the probe would cover for a submit that
        // blocks.
        ticks = 0;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(call(), com::E_TIMEOUT);
        // The 400 ms limit plus 2 s of slack.
        EXPECT_LT(clock.elapsed(), 2400);
        // Half the ticks a 20 ms timer could give are enough: after 400 ms that is 400 / 20 / 2 =
        // 10.
        EXPECT_GE(ticks, static_cast<int>(clock.elapsed() / 20) / 2) << clock.elapsed() << " ms";
    }
}

TEST_F(CupsService, PastTheDepthCapNothingIsAsked)
{
    // A silent service would hold each call for its limit: a refusal comes at once.
    const LoopbackPort silent(LoopbackPort::Kind::Silent);
    ASSERT_NE(silent.port(), 0);
    pointAt(QStringLiteral("127.0.0.1:%1").arg(silent.port()));
    const int cap = browser::NestedWait::kMaxDepth;
    QElapsedTimer clock;
    clock.start();
    // With the cap already reached, the call is refused before it waits. The 10 s limit makes the
    // difference plain: a single call that did wait that long would break the 5 s bound checked
    // below.
    EXPECT_EQ(InsideWaits(cap, [&] { return service_.probe(10s).status(); }), com::E_UNEXPECTED);
    const browser::Result<int> sent = [&] {
        // InsideWaits hands back a status alone, so the result is kept here for its sentence. It
        // starts as E_FAIL, which the check below tells apart from E_UNEXPECTED if the call is not
        // made.
        browser::Result<int> result = browser::Failure(com::E_FAIL, u"not called");
        (void)InsideWaits(cap, [&] {
            result = service_.submit(Job("keep"), QByteArray("%PDF-1.4"), 10s);
            return result.status();
        });
        return result;
    }();
    EXPECT_EQ(sent.status(), com::E_UNEXPECTED);
    EXPECT_EQ(sent.description().toStdString(), "Calls into the page are nested too deeply.");
    EXPECT_LT(clock.elapsed(), 5000);
    // One wait fewer, and the call is made: the silent service holds it to its limit.
    EXPECT_EQ(InsideWaits(cap - 1, [&] { return service_.probe(300ms).status(); }), com::E_TIMEOUT);
}

TEST(PdfFile, WritesThePdfWholeOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    {
        // The old text has 41 bytes and the new one 12: if the file were written over without
        // being cut, the old tail would remain and the comparison below would fail. The inner
        // scope closes this file before the new write begins.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and longer file than the new one");
    }
    ASSERT_TRUE(browser::writePdfFile(path, QByteArray("%PDF-1.4 new")).ok());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.4 new"));

    const browser::Result<> unnamed = browser::writePdfFile({}, QByteArray("%PDF"));
    EXPECT_EQ(unnamed.status(), com::E_INVALIDARG);
    EXPECT_EQ(unnamed.description().toStdString(), "The PDF could not be written to \"\": no file name.");

    for (const QString& where : {dir.filePath(QStringLiteral("missing/page.pdf")), dir.path()}) {
        const browser::Result<> failed = browser::writePdfFile(where, QByteArray("%PDF"));
        EXPECT_EQ(failed.status(), com::E_FAIL) << where.toStdString();
        // The reason after the colon is left open, as its wording may differ between systems.
        EXPECT_TRUE(
            failed.description().startsWith(QStringLiteral("The PDF could not be written to \"%1\": ").arg(where)))
            << failed.description().toStdString();
    }
    // The failed write to the folder's own path must leave the folder in place.
    EXPECT_TRUE(QDir(dir.path()).exists());
}

}  // namespace
}  // namespace navorin::test
