/*
 * Loads a start page whose script raises an alert, and checks that the message box belongs to the
 * window and that closing it lets the load finish. The load runs inside a single
 * sendPostedEvents() call that returns only when the wait is over, so the box has to be answered
 * by a timer firing within that wait.
 */
#include "tests/window_on_engine/WindowOnEngine.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace navorin::test {
namespace {

// The start page alerts while it loads, and the server holds the rest of it back.
const char AlertingHead[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Buscador local</title>
<script>alert("Bienvenido al buscador \u00e1\u00e9");</script></head><body>
<form action="/search" method="get"><input type="text" name="q"></form>)";

class PageDialogEndToEndTest : public WindowOnEngine {
protected:
    // The page is registered before the window that will request it is created.
    void SetUp() override
    {
        WindowOnEngine::SetUp();
        server.addSlowPage("/", AlertingHead, 300ms);
        createWindow();
    }
};

TEST_F(PageDialogEndToEndTest, AnAlertDuringTheStartPageIsShownAndClosingItLetsTheWaitEnd)
{
    const struct {
        const char* how;
        std::function<void(QMessageBox*)> close;
    } cases[] = {
        {"OK", [](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton); }},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The first case uses the window from SetUp(); a later one needs a new window, whose start
        // page has not been loaded yet.
        if (window) {
            window.reset();
            createWindow();
        }
        // The count carries over from case to case, so each compares with its own starting point.
        const std::size_t loadsBefore = server.requestsFor("/").size();
        window->show();

        QString shownText;
        bool waitingWhileShown = false;
        QWidget* boxWindow = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
        QTimer person;
        person.setInterval(20);
        QObject::connect(&person, &QTimer::timeout, window.get(), [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks before the box appears do nothing, and a recorded text marks it as already
            // answered.
            if (!box || !shownText.isEmpty()) return;
            shownText = box->text();
            waitingWhileShown = !window->docLoaded() && window->pLoading->isVisible();
            // The parent may be a control inside the window, so the comparison uses its top-level
            // window.
            boxWindow = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            modality = box->windowModality();
            c.close(box);
        });
        person.start();
        // Should the wait not end, closing the window ends it, and the test fails.
        bool gaveUp = false;
        // With the window as context, resetting it for the next case also cancels this timer,
        // which refers to a local of this one.
        QTimer::singleShot(60s, window.get(), [&] {
            gaveUp = true;
            window->close();
        });

        // The start-page load, run here so that its return is the end of the wait.
        QCoreApplication::sendPostedEvents(window.get(), demo::WM_LOADSTARTPAGE);

        EXPECT_FALSE(gaveUp) << "the start-page wait did not end";
        EXPECT_EQ(shownText, QStringLiteral("Bienvenido al buscador \u00e1\u00e9"));
        EXPECT_TRUE(waitingWhileShown);
        EXPECT_EQ(boxWindow, window.get());
        // Window modality blocks only the box's own window and its ancestors, not the whole
        // application.
        EXPECT_EQ(modality, Qt::WindowModal);
        EXPECT_TRUE(window->docLoaded());
        EXPECT_TRUE(window->bSearch->isEnabled());
        EXPECT_TRUE(window->pLoading->isHidden());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Exactly one request shows that answering the alert did not load the page again.
        EXPECT_EQ(server.requestsFor("/").size(), loadsBefore + 1);
    }
}

}  // namespace
}  // namespace navorin::test
