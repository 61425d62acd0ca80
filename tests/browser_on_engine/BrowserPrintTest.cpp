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
#include <QRectF>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSizeF>
#include <QSpinBox>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Width over height of the first page as pdfinfo reads it.
double aspect(const KeptJob& job)
{
    // An upright A4 page, 595 x 842, gives about 0.71 and a landscape one about 1.41, so the cases
    // take more than 1.3 as landscape. Text that does not match gives 0, which fails that check.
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

// Each sheet of a PDF as pdftotext -bbox reads it: its size, and each word's box
// (y down from the sheet's top), in the order of the text.
struct Word {
    QString text;
    QRectF box;
};
struct Sheet {
    QSizeF size;
    QList<Word> words;
};

QList<Sheet> sheetsOf(const QByteArray& pdf)
{
    QList<Sheet> sheets;
    static const QRegularExpression tag(QStringLiteral(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|"
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const auto& match : tag.globalMatch(PdfText(pdf, {QStringLiteral("-bbox")}))) {
        if (!match.captured(1).isEmpty()) {
            sheets.append({QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()), {}});
        } else if (!sheets.isEmpty()) {
            const QPointF from(match.captured(3).toDouble(), match.captured(4).toDouble());
            const QPointF to(match.captured(5).toDouble(), match.captured(6).toDouble());
            sheets.last().words.append({match.captured(7), QRectF(from, to)});
        }
    }
    return sheets;
}

// The box of a line's first word, checked upright: the word after it stands to its
// right on the same line (turned over, it would stand to its left; on its side,
// below it), and it is wider than tall.
std::optional<QRectF> uprightLine(const Sheet& sheet, const QString& first)
{
    for (qsizetype i = 0; i + 1 < sheet.words.size(); ++i) {
        if (sheet.words.at(i).text != first) continue;
        const QRectF word = sheet.words.at(i).box;
        const QRectF next = sheet.words.at(i + 1).box;
        EXPECT_GT(next.left(), word.right()) << first.toStdString() << " is turned";
        EXPECT_NEAR(next.top(), word.top(), 1) << first.toStdString() << " is turned";
        EXPECT_GT(word.width(), word.height()) << first.toStdString() << " is on its side";
        return word;
    }
    ADD_FAILURE() << "no \"" << first.toStdString() << "\" on the sheet";
    return std::nullopt;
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
    // Becomes null by itself when the dialog is destroyed, so the message box handler can test it
    // before use.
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
        // The message box is still on top at this point. The rejection is put off to the event
        // loop, so that the fixture's handler closes the box first and the print dialog after it.
        if (refused && shown) QTimer::singleShot(0, shown, &QDialog::reject);
        return refused;
    };
    // Kept and not asserted at once: a cancelled dialog gives S_OK as well, so refused has to be
    // looked at before hr means anything.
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
    QString perSheetSeen;
    whenDialogShows<QPageSetupDialog>([&](QPageSetupDialog* dialog) {
        seen = dialog->printer()->pageLayout();
        perSheetSeen = child<QComboBox>(dialog, "pagesPerSheetCombo")->currentText();
        dialog->reject();
        return true;
    });
    ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK);
    EXPECT_EQ(seen.orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(seen.margins(QPageLayout::Millimeter).left(), 40, 0.5);
    EXPECT_THAT(perSheetSeen.toStdString(), StartsWith("2 ("));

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

TEST_F(BrowserPrint, LandscapePagesPerSheetComeOutUprightAndInReadingOrder)
{
    if (const QString why = PrivateCupsd::whySheetsAreNotLaidOut(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    // The printer that lays pages out is the person's default for the case, as
    // libcups and Qt's dialogs read it.
    const QByteArray before = qgetenv("PRINTER");
    qputenv("PRINTER", "sheets");
    const auto restore = qScopeGuard([&] {
        if (before.isNull()) {
            qunsetenv("PRINTER");
        } else {
            qputenv("PRINTER", before);
        }
    });
    whenDialogShows<QPageSetupDialog>([](QPageSetupDialog* dialog) {
        auto* paper = child<QComboBox>(dialog, "pageSizeCombo");
        paper->setCurrentIndex(paper->findText(QStringLiteral("A5")));
        child<QRadioButton>(dialog, "landscape")->click();
        auto* perSheet = child<QComboBox>(dialog, "pagesPerSheetCombo");
        perSheet->setCurrentIndex(perSheet->findText(QStringLiteral("2 "), Qt::MatchStartsWith));
        pressOk(dialog);
        return true;
    });
    ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK) << lastError();
    ASSERT_EQ(print(false), com::S_OK) << lastError();

    const KeptJob kept = job();
    EXPECT_EQ(kept.options.value(QStringLiteral("number-up")), QStringLiteral("2")) << optionsOf(kept);
    EXPECT_EQ(kept.options.value(QStringLiteral("orientation-requested")), QStringLiteral("4")) << optionsOf(kept);
    EXPECT_EQ(kept.options.value(QStringLiteral("media")), QStringLiteral("iso_a5_148x210mm")) << optionsOf(kept);
    // The service laid both pages out on one A5 sheet, upright as it is held, the
    // first page above the second.
    EXPECT_EQ(kept.pages(), 1);
    const QList<Sheet> sheets = sheetsOf(kept.pdf);
    ASSERT_EQ(sheets.size(), 1);
    const Sheet& sheet = sheets.first();
    EXPECT_NEAR(sheet.size.width(), 420, 2);
    EXPECT_NEAR(sheet.size.height(), 595, 2);
    const auto first = uprightLine(sheet, QStringLiteral("First"));
    const auto second = uprightLine(sheet, QStringLiteral("Second"));
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->bottom(), sheet.size.height() / 2) << "page 1 is not in the upper half";
    EXPECT_GT(second->top(), sheet.size.height() / 2) << "page 2 is not in the lower half";
}

// Qt's dialogs hide their own Color/Grayscale for a printer of the print
// service: grey is the printer's colour model, on the Advanced tab of the
// dialog's Properties. A printer with none, as many have, leaves only the
// hidden choice.
TEST_F(BrowserPrint, GreyChosenInThePrintDialogPrintsInGrey)
{
    struct Case {
        const char* printer;
        const char* model;  // the printer's colour model chosen; none: the dialog's own choice
        const char* mode;   // print-color-mode of the job
    };
    const Case cases[] = {
        {"keep", "Grayscale", "monochrome"},
        {"keep", "Black Only Grayscale", "monochrome"},
        {"keep", "Color", "color"},
        {"sheets", nullptr, "monochrome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + (c.model ? c.model : "Grayscale"));
        if (c.model == nullptr && !PrivateCupsd::whySheetsAreNotLaidOut().isEmpty()) continue;
        bool modelChosen = false;
        if (c.model) {
            whenDialogShows<QDialog>([&](QDialog* dialog) {
                if (qstrcmp(dialog->metaObject()->className(), "QPrintPropertiesDialog") != 0) return false;
                for (auto* combo : dialog->findChildren<QComboBox*>()) {
                    if (combo->findText(QStringLiteral("Grayscale")) < 0) continue;
                    combo->setCurrentIndex(combo->findText(QString::fromLatin1(c.model)));
                    modelChosen = combo->currentText() == QString::fromLatin1(c.model);
                }
                pressOk(dialog);
                return true;
            });
        }
        whenPrintDialogShows([&](QPrintDialog* dialog) {
            choosePrinter(dialog, QString::fromLatin1(c.printer));
            if (c.model) {
                child<QPushButton>(dialog, "properties")->click();
            } else {
                child<QRadioButton>(dialog, "grayscale")->click();
            }
        });
        ASSERT_EQ(print(true), com::S_OK) << lastError();
        EXPECT_TRUE(modelChosen || !c.model) << "no colour model to choose";
        const KeptJob kept = job();
        EXPECT_EQ(kept.options.value(QStringLiteral("print-color-mode")), QString::fromLatin1(c.mode))
            << optionsOf(kept);
        EXPECT_EQ(kept.pages(), 2);
        EXPECT_THAT(kept.text().toStdString(), HasSubstr("Second page text"));
    }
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
    // Filled by hand, so that the file is examined with the same page count and text reading as a
    // printed job.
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
    // D is plain QDialog here, so other modal dialogs reach this handler too; those without a
    // QPdfView are passed over. Returning false while the document is empty or not yet drawn
    // brings another try.
    whenDialogShows<QDialog>([&](QDialog* dialog) {
        auto* view = dialog->findChild<QPdfView*>();
        if (!view || !view->document() || view->document()->pageCount() == 0) return false;
        pages = view->document()->pageCount();
        // Text is drawn in black on the white page.
        const QImage image = view->viewport()->grab().toImage();
        // Looks at every second pixel in both directions and stops at the first dark one, with a
        // grey value under 60 of 255.
        for (int y = 0; y < image.height() && !drawn; y += 2) {
            for (int x = 0; x < image.width() && !drawn; x += 2) drawn = qGray(image.pixel(x, y)) < 60;
        }
        if (!drawn) return false;
        // This leads to the print dialog, which the handler installed below answers. Both handlers
        // have to be in place before ExecWB is called.
        child<QPushButton>(dialog, "print")->click();
        return true;
    });
    whenPrintDialogShows([](QPrintDialog* dialog) { choosePrinter(dialog, QStringLiteral("keep")); });
    // DONTPROMPTUSER does not suppress the preview window or the print dialog opened from it.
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
    // A cancelled dialog is no error to the caller: the result is S_OK and just the missing job
    // tells the difference.
    EXPECT_EQ(print(true), com::S_OK);
    expectNoJob();
}

}  // namespace
}  // namespace navorin::test
