/*
 * Drives the print commands through ExecWB, answers the modal dialogs they bring up and reads back
 * what the print service kept. SetUp drops the jobs still kept from before, loads the two-page
 * document and arms a watcher for message boxes; TearDown then waits for the queue to empty. The
 * answer to a dialog has to be armed before the command that shows it, because a timer gives it
 * while the dialog is modal. The print service is one static object shared by the suite's cases,
 * so a job left behind would reach the next case.
 */
#include "tests/browser_on_engine/PrintFixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>

namespace navorin::test {
namespace {

// Two pages, each with text of its own.
constexpr char kTwoPages[] = "<html><head><title>Two pages</title></head><body>"
                             "<h1>First page text</h1><p style='break-after: page'>one</p>"
                             "<h1>Second page text</h1><p>two</p></body></html>";

}  // namespace

double firstWordLeft(const QByteArray& pdf)
{
    // The first match is the first word listed: xMin="72.5" gives 72.5. The pattern takes no minus
    // sign, so -1 can only mean that no word was found.
    const auto match =
        QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\"")).match(PdfText(pdf, {QStringLiteral("-bbox")}));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

std::string optionsOf(const KeptJob& job)
{
    std::string all;
    for (auto it = job.options.begin(); it != job.options.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("job-")) || it.key().contains(QStringLiteral("time"))) continue;
        all += it.key().toStdString() + "=" + it.value().toStdString() + " ";
    }
    return all;
}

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

void choosePrinter(QPrintDialog* dialog, const QString& name)
{
    auto* printers = child<QComboBox>(dialog, "printers");
    ASSERT_NE(printers, nullptr);
    // An empty name takes the last entry. An empty list gives 0 - 1 = -1 and an unknown name gives
    // -1 from findText, so the one check below covers both.
    const int index = name.isEmpty() ? printers->count() - 1 : printers->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    printers->setCurrentIndex(index);
}

com::HRESULT BrowserPrintBase::exec(com::OLECMDID cmd, com::OLECMDEXECOPT option)
{
    com::VARIANT in;
    // Starts as a number so that the check for VT_EMPTY proves ExecWB wrote to it; left alone, it
    // would still be VT_I4.
    com::VARIANT out = com::VARIANT::I4(5);
    const com::HRESULT hr = browser()->ExecWB(cmd, option, &in, &out);
    EXPECT_EQ(out.vt, com::VT_EMPTY);
    return hr;
}

com::HRESULT BrowserPrintBase::print(bool prompt)
{
    return exec(com::OLECMDID_PRINT, prompt ? com::OLECMDEXECOPT_PROMPTUSER : com::OLECMDEXECOPT_DONTPROMPTUSER);
}

void BrowserPrintBase::whenPrintDialogShows(std::function<void(QPrintDialog*)> prepare)
{
    whenDialogShows<QPrintDialog>([prepare](QPrintDialog* dialog) {
        prepare(dialog);
        pressOk(dialog);
        return true;
    });
}

PrivateCupsd* BrowserPrint::cups_ = nullptr;

void BrowserPrint::SetUpTestSuite() { cups_ = new PrivateCupsd(); }

void BrowserPrint::TearDownTestSuite()
{
    delete cups_;
    cups_ = nullptr;
}

void BrowserPrint::SetUp()
{
    // The skip leaves SetUp at once, but gtest still runs TearDown, which therefore asks started()
    // again.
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

void BrowserPrint::TearDown()
{
    if (cups_ && cups_->started()) {
        // The printer's program writes a job out a moment before the service
        // marks it done.
        EXPECT_TRUE(PumpUntil([] { return cups_->activeJobs() == 0; }, 10s))
            << "a job was left in the queue: " << cups_->activeJobs();
    }
}

KeptJob BrowserPrint::job()
{
    auto kept = cups_->nextJob();
    if (!kept) {
        ADD_FAILURE() << "no job reached the printer";
        return {};
    }
    return *kept;
}

void BrowserPrint::expectNoJob()
{
    // The first check catches a job that arrives within 300 ms, the second one that is still held
    // in the queue.
    EXPECT_FALSE(cups_->nextJob(std::chrono::milliseconds(300))) << "a job reached the printer";
    EXPECT_EQ(cups_->activeJobs(), 0) << "a job waits in the queue";
}

}  // namespace navorin::test
