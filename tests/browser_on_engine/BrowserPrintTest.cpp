#include "tests/support/EngineTest.h"

#include <navorin/com/ErrorInfo.h>

#include <gmock/gmock.h>

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QTimer>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

class BrowserPrint : public EngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(loadPage("/print.html", "<html><body><h1>Print me</h1></body></html>")); }

    com::HRESULT exec(com::OLECMDID cmd, com::OLECMDEXECOPT option)
    {
        com::VARIANT in;
        com::VARIANT out = com::VARIANT::I4(5);
        const com::HRESULT hr = browser()->ExecWB(cmd, option, &in, &out);
        EXPECT_EQ(out.vt, com::VT_EMPTY);
        return hr;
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
};

TEST_F(BrowserPrint, RefusesCommandsAndOptionsItDoesNotSupport)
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

TEST_F(BrowserPrint, PrintWithoutDialogFailsWhenNoPrinterIsInstalled)
{
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is installed here";
    com::ClearErrorInfo();
    EXPECT_EQ(exec(com::OLECMDID_PRINT, com::OLECMDEXECOPT_DONTPROMPTUSER), com::E_FAIL);
    EXPECT_THAT(lastError(), HasSubstr("No printer"));
}

TEST_F(BrowserPrint, PreviewShowsThePageRendered)
{
    int pages = 0;
    whenDialogShows<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        if (!preview || preview->pageCount() == 0) return false;
        pages = preview->pageCount();
        dialog->reject();
        return true;
    });
    EXPECT_EQ(exec(com::OLECMDID_PRINTPREVIEW, com::OLECMDEXECOPT_DONTPROMPTUSER), com::S_OK) << lastError();
    EXPECT_GE(pages, 1);
}

TEST_F(BrowserPrint, PageSetupChoiceIsKeptForTheNextPrint)
{
    whenDialogShows<QPageSetupDialog>([](QPageSetupDialog* dialog) {
        auto* landscape = dialog->findChild<QRadioButton*>(QStringLiteral("landscape"));
        if (!landscape) return false;
        landscape->click();
        dialog->accept();
        return true;
    });
    ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK) << lastError();

    QPageLayout::Orientation seenBySetup = QPageLayout::Portrait;
    whenDialogShows<QPageSetupDialog>([&](QPageSetupDialog* dialog) {
        seenBySetup = dialog->printer()->pageLayout().orientation();
        dialog->reject();
        return true;
    });
    ASSERT_EQ(exec(com::OLECMDID_PAGESETUP, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK);
    EXPECT_EQ(seenBySetup, QPageLayout::Landscape);

    QPageLayout::Orientation seenByPrint = QPageLayout::Portrait;
    bool shown = false;
    whenDialogShows<QPrintDialog>([&](QPrintDialog* dialog) {
        shown = true;
        seenByPrint = dialog->printer()->pageLayout().orientation();
        dialog->reject();
        return true;
    });
    // Cancelling the print dialog prints nothing and is not an error.
    EXPECT_EQ(exec(com::OLECMDID_PRINT, com::OLECMDEXECOPT_PROMPTUSER), com::S_OK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(seenByPrint, QPageLayout::Landscape);
}

}  // namespace
}  // namespace navorin::test
