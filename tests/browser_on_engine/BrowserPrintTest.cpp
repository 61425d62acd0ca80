// What a print sends: the page as a PDF with its text, and the choices of Qt's
// print, page setup and preview dialogs, kept from one print to the next.
#include "tests/browser_on_engine/PrintFixture.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QDoubleSpinBox>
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

namespace navorin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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

}  // namespace
}  // namespace navorin::test
