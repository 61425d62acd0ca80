// The kept page setup through Qt's dialogs: the print dialog, its Properties and
// the page-setup dialog opened again start from it, and give it back as it was
// unless the person changes it there.
#include "tests/browser_on_engine/PrintFixture.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSizeF>

#include <functional>
#include <string>

namespace navorin::test {
namespace {

using ::testing::StartsWith;

constexpr double kLeftMargin = 40;  // mm, where the default is 10

// What the page setup shows, as the person reads it.
struct Shown {
    QString paper;
    bool landscape = false;
    double left = 0;
    QString perSheet;
};

Shown shownIn(QWidget* part)
{
    return {child<QComboBox>(part, "pageSizeCombo")->currentText(), child<QRadioButton>(part, "landscape")->isChecked(),
            child<QDoubleSpinBox>(part, "leftMargin")->value(),
            child<QComboBox>(part, "pagesPerSheetCombo")->currentText()};
}

// The size of a job's first page in points, as pdfinfo reads it.
QSizeF sizeOf(const QString& pageSize)
{
    const auto match = QRegularExpression(QStringLiteral("^([\\d.]+) x ([\\d.]+)")).match(pageSize);
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

void expectPaper(const QString& written, QSizeF points)
{
    const QSizeF size = sizeOf(written);
    EXPECT_NEAR(size.width(), points.width(), 2) << written.toStdString();
    EXPECT_NEAR(size.height(), points.height(), 2) << written.toStdString();
}

void expectKeptShown(const Shown& shown)
{
    EXPECT_EQ(shown.paper.toStdString(), "A5");
    EXPECT_TRUE(shown.landscape);
    EXPECT_NEAR(shown.left, kLeftMargin, 0.01);
    EXPECT_THAT(shown.perSheet.toStdString(), StartsWith("2 ("));
}

// What a job holds of the page setup: its paper, as sent and as written, where
// its text starts, and its pages per sheet.
struct PageSetupOf {
    explicit PageSetupOf(const KeptJob& job)
        : media(job.options.value(QStringLiteral("media"))),
          written(job.pageSize()),
          left(firstWordLeft(job.pdf)),
          perSheet(job.options.value(QStringLiteral("number-up"))),
          options(optionsOf(job))
    {
    }
    QString media;
    QString written;
    double left;
    QString perSheet;
    std::string options;
};

void expectSamePageSetup(const PageSetupOf& got, const PageSetupOf& kept)
{
    EXPECT_EQ(got.media.toStdString(), kept.media.toStdString()) << got.options;
    EXPECT_EQ(got.written.toStdString(), kept.written.toStdString());
    EXPECT_NEAR(got.left, kept.left, 1) << "the margins are not the kept ones";
    EXPECT_EQ(got.perSheet.toStdString(), kept.perSheet.toStdString()) << got.options;
}

class BrowserPrintPageSetup : public BrowserPrint {
protected:
    // Page setup A5, landscape, a 40 mm left margin and two pages per sheet; the
    // job printed on it without a dialog.
    PageSetupOf keepA5()
    {
        whenDialogShows<QPageSetupDialog>([](QPageSetupDialog* dialog) {
            auto* paper = child<QComboBox>(dialog, "pageSizeCombo");
            paper->setCurrentIndex(paper->findText(QStringLiteral("A5")));
            child<QRadioButton>(dialog, "landscape")->click();
            child<QDoubleSpinBox>(dialog, "leftMargin")->setValue(kLeftMargin);
            auto* perSheet = child<QComboBox>(dialog, "pagesPerSheetCombo");
            perSheet->setCurrentIndex(perSheet->findText(QStringLiteral("2 "), Qt::MatchStartsWith));
            pressOk(dialog);
            return true;
        });
        EXPECT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK) << lastError();
        EXPECT_EQ(print(false), com::S_OK) << lastError();
        const PageSetupOf kept(job());
        EXPECT_EQ(kept.media.toStdString(), "iso_a5_148x210mm") << kept.options;
        expectPaper(kept.written, QSizeF(595, 420));  // A5 landscape
        return kept;
    }

    // Handles the print dialog's Properties when they show.
    void whenPropertiesShow(std::function<void(QDialog*)> handle)
    {
        whenDialogShows<QDialog>([handle](QDialog* dialog) {
            if (qstrcmp(dialog->metaObject()->className(), "QPrintPropertiesDialog") != 0) return false;
            handle(dialog);
            return true;
        });
    }
};

// The print dialog accepted as it came, with its Properties unopened, opened
// and accepted, opened and cancelled; and a paper chosen there, which wins.
TEST_F(BrowserPrintPageSetup, PrintDialogStartsFromTheKeptPageSetupAndPrintsIt)
{
    const PageSetupOf kept = keepA5();
    enum class Properties { Unopened, Accepted, Cancelled, A4Chosen };
    for (const Properties properties :
         {Properties::Unopened, Properties::Accepted, Properties::Cancelled, Properties::A4Chosen}) {
        SCOPED_TRACE(static_cast<int>(properties));
        Shown shown;
        if (properties != Properties::Unopened) {
            whenPropertiesShow([&](QDialog* dialog) {
                shown = shownIn(dialog);
                if (properties == Properties::Cancelled) {
                    auto* paper = child<QComboBox>(dialog, "pageSizeCombo");
                    paper->setCurrentIndex(paper->findText(QStringLiteral("Letter")));
                    dialog->reject();
                    return;
                }
                if (properties == Properties::A4Chosen) {
                    auto* paper = child<QComboBox>(dialog, "pageSizeCombo");
                    paper->setCurrentIndex(paper->findText(QStringLiteral("A4")));
                }
                pressOk(dialog);
            });
        }
        whenPrintDialogShows([&](QPrintDialog* dialog) {
            choosePrinter(dialog, QStringLiteral("keep"));
            if (properties != Properties::Unopened) child<QPushButton>(dialog, "properties")->click();
        });
        ASSERT_EQ(print(true), com::S_OK) << lastError();
        const PageSetupOf printed(job());
        if (properties != Properties::Unopened) expectKeptShown(shown);
        if (properties == Properties::A4Chosen) {
            EXPECT_EQ(printed.media.toStdString(), "iso_a4_210x297mm") << printed.options;
            expectPaper(printed.written, QSizeF(842, 595));  // A4 landscape
            EXPECT_EQ(printed.perSheet.toStdString(), "2") << printed.options;
        } else {
            expectSamePageSetup(printed, kept);
        }
    }
    // Chosen in the print dialog, for that print alone.
    ASSERT_EQ(print(false), com::S_OK) << lastError();
    expectSamePageSetup(PageSetupOf(job()), kept);
}

TEST_F(BrowserPrintPageSetup, PageSetupOpenedAgainShowsTheKeptOneAndKeepsItWhenAccepted)
{
    const PageSetupOf kept = keepA5();
    for (int again = 1; again <= 2; ++again) {
        SCOPED_TRACE(again);
        Shown shown;
        whenDialogShows<QPageSetupDialog>([&](QPageSetupDialog* dialog) {
            shown = shownIn(dialog);
            pressOk(dialog);
            return true;
        });
        ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK) << lastError();
        expectKeptShown(shown);
        ASSERT_EQ(print(false), com::S_OK) << lastError();
        expectSamePageSetup(PageSetupOf(job()), kept);
    }
}

}  // namespace
}  // namespace navorin::test
