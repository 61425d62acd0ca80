#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/InsideWaits.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/PrivateCupsd.h"

#include <navorin/com/ErrorInfo.h>

#include <cups/cups.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <functional>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Two pages, each with text of its own.
constexpr char kTwoPages[] = "<html><head><title>Two pages</title></head><body>"
                             "<h1>First page text</h1><p style='break-after: page'>one</p>"
                             "<h1>Second page text</h1><p>two</p></body></html>";

template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

// Presses the dialog's own OK (Print) button.
void pressOk(QDialog* dialog)
{
    for (auto* box : dialog->findChildren<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
            ok->click();
            return;
        }
    }
    ADD_FAILURE() << "the dialog has no OK button";
    dialog->reject();
}

// Chooses the printer (by name, or "Print to File (PDF)") in Qt's print dialog.
void choosePrinter(QPrintDialog* dialog, const QString& name)
{
    auto* printers = child<QComboBox>(dialog, "printers");
    ASSERT_NE(printers, nullptr);
    const int index = name.isEmpty() ? printers->count() - 1 : printers->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    printers->setCurrentIndex(index);
}

// Width over height of the first page as pdfinfo reads it.
double aspect(const KeptJob& job)
{
    const auto match = QRegularExpression(QStringLiteral("^([\\d.]+) x ([\\d.]+)")).match(job.pageSize());
    return match.hasMatch() ? match.captured(1).toDouble() / match.captured(2).toDouble() : 0;
}

// The paper pdfinfo reads in the job, as the print service's "media" names it:
// the default layout's, A4 or Letter by the locale.
QString paperOf(const KeptJob& job)
{
    if (job.pageSize().contains(QStringLiteral("A4"))) return QStringLiteral("iso_a4_210x297mm");
    if (job.pageSize().contains(QStringLiteral("letter"), Qt::CaseInsensitive))
        return QStringLiteral("na_letter_8.5x11in");
    return QStringLiteral("neither A4 nor Letter");
}

// Where the page's first word starts, in points from the page's left edge.
double firstWordLeft(const QByteArray& pdf)
{
    const auto match =
        QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\"")).match(PdfText(pdf, {QStringLiteral("-bbox")}));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

class BrowserPrintBase : public EngineTest {
protected:
    com::HRESULT exec(com::OLECMDID cmd, com::OLECMDEXECOPT option)
    {
        com::VARIANT in;
        com::VARIANT out = com::VARIANT::I4(5);
        const com::HRESULT hr = browser()->ExecWB(cmd, option, &in, &out);
        EXPECT_EQ(out.vt, com::VT_EMPTY);
        return hr;
    }
    com::HRESULT print(bool prompt)
    {
        return exec(com::OLECMDID_PRINT, prompt ? com::OLECMDEXECOPT_PROMPTUSER : com::OLECMDEXECOPT_DONTPROMPTUSER);
    }

    // Calls handle(dialog) for the first modal dialog of type D until it returns true.
    template <typename D>
    void whenDialogShows(std::function<bool(D*)> handle)
    {
        auto* timer = new QTimer(context());
        QObject::connect(timer, &QTimer::timeout, context(), [timer, handle] {
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
                if (handle(dialog)) timer->stop();
            }
        });
        timer->start(50);
    }
    // The print dialog, answered: prepare sets it up, then its Print button is pressed.
    void whenPrintDialogShows(std::function<void(QPrintDialog*)> prepare)
    {
        whenDialogShows<QPrintDialog>([prepare](QPrintDialog* dialog) {
            prepare(dialog);
            pressOk(dialog);
            return true;
        });
    }
};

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

// Every case prints on a print service of its own, started once for the program.
class BrowserPrint : public BrowserPrintBase {
protected:
    static void SetUpTestSuite() { cups_ = new PrivateCupsd(); }
    static void TearDownTestSuite()
    {
        delete cups_;
        cups_ = nullptr;
    }
    void SetUp() override
    {
        if (!cups_->started()) GTEST_SKIP() << "no print service to print on: " << cups_->whyNot().toStdString();
        cups_->useFromThisThread();
        // What an earlier case left is not this one's.
        while (cups_->nextJob(std::chrono::milliseconds(0))) {}
        ASSERT_TRUE(loadPage("/print.html", kTwoPages));
        // A message box from Qt's dialogs is a fault of the case; it is closed and shown.
        whenDialogShows<QMessageBox>([this](QMessageBox* box) {
            if (!onMessageBox_ || !onMessageBox_(box)) {
                ADD_FAILURE() << "a message box came up: " << box->text().toStdString();
            }
            box->reject();
            return false;
        });
    }
    void TearDown() override
    {
        if (cups_ && cups_->started()) {
            // The printer's program writes a job out a moment before the service
            // marks it done.
            EXPECT_TRUE(PumpUntil([] { return cups_->activeJobs() == 0; }, 10s))
                << "a job was left in the queue: " << cups_->activeJobs();
        }
    }
    static PrivateCupsd& cups() { return *cups_; }
    // Given each message box of Qt's dialogs; one it does not expect fails the case.
    std::function<bool(QMessageBox*)> onMessageBox_;

    // The case's job, as the backend kept it.
    static KeptJob job()
    {
        auto kept = cups_->nextJob();
        if (!kept) {
            ADD_FAILURE() << "no job reached the printer";
            return {};
        }
        return *kept;
    }
    static void expectNoJob()
    {
        EXPECT_FALSE(cups_->nextJob(std::chrono::milliseconds(300))) << "a job reached the printer";
        EXPECT_EQ(cups_->activeJobs(), 0) << "a job waits in the queue";
    }

private:
    static inline PrivateCupsd* cups_ = nullptr;
};

TEST_F(BrowserPrint, PrintWithoutDialogSendsThePageAsPdfWithItsText)
{
    ASSERT_EQ(print(false), com::S_OK) << lastError();
    const KeptJob kept = job();
    EXPECT_EQ(kept.pages(), 2);
    EXPECT_THAT(kept.text().toStdString(), HasSubstr("First page text"));
    EXPECT_THAT(kept.text().toStdString(), HasSubstr("Second page text"));
    // Text and fonts, not a picture of each page.
    EXPECT_LT(kept.pdf.size(), 200 * 1024);
    EXPECT_TRUE(kept.pdf.startsWith("%PDF"));
    EXPECT_EQ(kept.options.value(QStringLiteral("copies")), QStringLiteral("1"));
    EXPECT_EQ(kept.options.value(QStringLiteral("media")), paperOf(kept)) << kept.pageSize().toStdString();
}

TEST_F(BrowserPrint, PrintDialogChoicesReachTheJob)
{
    whenDialogShows<QPageSetupDialog>([](QPageSetupDialog* dialog) {
        child<QRadioButton>(dialog, "landscape")->click();
        pressOk(dialog);
        return true;
    });
    ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK) << lastError();

    whenPrintDialogShows([](QPrintDialog* dialog) {
        choosePrinter(dialog, QStringLiteral("keep"));
        child<QSpinBox>(dialog, "copies")->setValue(2);
        child<QRadioButton>(dialog, "printRange")->click();
        child<QSpinBox>(dialog, "from")->setValue(2);
        child<QSpinBox>(dialog, "to")->setValue(2);
        child<QRadioButton>(dialog, "duplexLong")->click();
        EXPECT_TRUE(child<QRadioButton>(dialog, "duplexLong")->isChecked()) << "Qt found no two-sided printing";
    });
    ASSERT_EQ(print(true), com::S_OK) << lastError();
    const KeptJob kept = job();
    // Page 2 alone, once: the service makes the copies.
    EXPECT_EQ(kept.pages(), 1);
    EXPECT_THAT(kept.text().toStdString(), HasSubstr("Second page text"));
    EXPECT_THAT(kept.text().toStdString(), Not(HasSubstr("First page text")));
    EXPECT_GT(aspect(kept), 1.3) << kept.pageSize().toStdString();
    EXPECT_EQ(kept.options.value(QStringLiteral("copies")), QStringLiteral("2"));
    EXPECT_EQ(kept.options.value(QStringLiteral("sides")), QStringLiteral("two-sided-long-edge"));
    EXPECT_EQ(kept.options.value(QStringLiteral("print-color-mode")), QStringLiteral("color"));
    // Landscape on the same paper.
    EXPECT_EQ(kept.options.value(QStringLiteral("media")), paperOf(kept)) << kept.pageSize().toStdString();
    EXPECT_FALSE(kept.options.contains(QStringLiteral("page-ranges"))) << "the pages would be chosen twice";
}

TEST_F(BrowserPrint, PagesTypedInTheDialogAreTheOnlyOnesPrinted)
{
    QPointer<QPrintDialog> shown;
    whenPrintDialogShows([&](QPrintDialog* dialog) {
        shown = dialog;
        choosePrinter(dialog, QStringLiteral("keep"));
        child<QRadioButton>(dialog, "pagesRadioButton")->click();
        child<QLineEdit>(dialog, "pagesLineEdit")->setText(QStringLiteral("2"));
    });
    bool refused = false;
    onMessageBox_ = [&](QMessageBox* box) {
        refused = box->text().contains(QStringLiteral("does not follow the correct syntax"));
        if (refused && shown) QTimer::singleShot(0, shown, &QDialog::reject);
        return refused;
    };
    const com::HRESULT hr = print(true);
    // Qt 6.4.2's dialog takes no entry at all in this field, "2" and "1-2" alike.
    if (refused) GTEST_SKIP() << "this Qt's print dialog refuses every list of pages";
    ASSERT_EQ(hr, com::S_OK) << lastError();
    const KeptJob kept = job();
    EXPECT_EQ(kept.pages(), 1);
    EXPECT_THAT(kept.text().toStdString(), HasSubstr("Second page text"));
    EXPECT_FALSE(kept.options.contains(QStringLiteral("page-ranges")));
}

TEST_F(BrowserPrint, PageSetupKeepsLayoutMarginsAndPagesPerSheet)
{
    ASSERT_EQ(print(false), com::S_OK) << lastError();
    const double defaultLeft = firstWordLeft(job().pdf);

    whenDialogShows<QPageSetupDialog>([](QPageSetupDialog* dialog) {
        child<QComboBox>(dialog, "unitCombo")->setCurrentIndex(0);  // millimetres
        child<QRadioButton>(dialog, "landscape")->click();
        child<QDoubleSpinBox>(dialog, "leftMargin")->setValue(40);
        auto* perSheet = child<QComboBox>(dialog, "pagesPerSheetCombo");
        // "2 (2x1)"
        perSheet->setCurrentIndex(perSheet->findText(QStringLiteral("2 "), Qt::MatchStartsWith));
        pressOk(dialog);
        return true;
    });
    ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK) << lastError();

    // The dialog shows them again.
    QPageLayout seen;
    whenDialogShows<QPageSetupDialog>([&](QPageSetupDialog* dialog) {
        seen = dialog->printer()->pageLayout();
        dialog->reject();
        return true;
    });
    ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK);
    EXPECT_EQ(seen.orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(seen.margins(QPageLayout::Millimeter).left(), 40, 0.5);

    // And the next print has them, without a dialog and with one.
    ASSERT_EQ(print(false), com::S_OK) << lastError();
    const KeptJob kept = job();
    EXPECT_GT(aspect(kept), 1.3) << kept.pageSize().toStdString();
    EXPECT_EQ(kept.options.value(QStringLiteral("number-up")), QStringLiteral("2"));
    EXPECT_NEAR(firstWordLeft(kept.pdf) - defaultLeft, 30 * 72 / 25.4, 3) << "the left margin is 30 mm wider";

    whenPrintDialogShows([](QPrintDialog* dialog) { choosePrinter(dialog, QStringLiteral("keep")); });
    ASSERT_EQ(print(true), com::S_OK) << lastError();
    EXPECT_EQ(job().options.value(QStringLiteral("number-up")), QStringLiteral("2"));
}

TEST_F(BrowserPrint, PrintToFileWritesThePdfAndQueuesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    whenPrintDialogShows([path](QPrintDialog* dialog) {
        choosePrinter(dialog, {});
        child<QLineEdit>(dialog, "filename")->setText(path);
    });
    ASSERT_EQ(print(true), com::S_OK) << lastError();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    KeptJob written;
    written.pdf = file.readAll();
    EXPECT_EQ(written.pages(), 2);
    EXPECT_THAT(written.text().toStdString(), HasSubstr("Second page text"));
    expectNoJob();
}

TEST_F(BrowserPrint, PreviewDrawsTheSamePdfAndPrintsIt)
{
    int pages = 0;
    bool drawn = false;
    whenDialogShows<QDialog>([&](QDialog* dialog) {
        auto* view = dialog->findChild<QPdfView*>();
        if (!view || !view->document() || view->document()->pageCount() == 0) return false;
        pages = view->document()->pageCount();
        // Text is drawn in black on the white page.
        const QImage image = view->viewport()->grab().toImage();
        for (int y = 0; y < image.height() && !drawn; y += 2) {
            for (int x = 0; x < image.width() && !drawn; x += 2) drawn = qGray(image.pixel(x, y)) < 60;
        }
        if (!drawn) return false;
        child<QPushButton>(dialog, "print")->click();
        return true;
    });
    whenPrintDialogShows([](QPrintDialog* dialog) { choosePrinter(dialog, QStringLiteral("keep")); });
    ASSERT_EQ(exec(com::OLECMDID_PRINTPREVIEW, com::OLECMDEXECOPT_DONTPROMPTUSER), com::S_OK) << lastError();
    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(drawn);
    const KeptJob kept = job();
    EXPECT_EQ(kept.pages(), 2);
    EXPECT_THAT(kept.text().toStdString(), HasSubstr("First page text"));
}

TEST_F(BrowserPrint, CancelledDialogPrintsNothing)
{
    whenDialogShows<QPrintDialog>([](QPrintDialog* dialog) {
        dialog->reject();
        return true;
    });
    EXPECT_EQ(print(true), com::S_OK);
    expectNoJob();
}

TEST_F(BrowserPrint, EachRefusalNamesThePrinterAndWhyAndLeavesNothingQueued)
{
    struct Case {
        const char* printer;
        const char* reason;
    };
    const Case cases[] = {
        {"stopped", "\"stopped\": the printer is stopped (Paused by the tests)"},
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
