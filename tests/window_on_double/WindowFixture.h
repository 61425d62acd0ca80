#pragma once

#include "app/Application.h"
#include "app/PanelWidget.h"
#include "app/StatusBarWidget.h"
#include "app/Unit1.h"
#include "tests/double/FakeEngine.h"
#include "tests/support/Wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace navorin::test {

// What the application object's error box was asked to show.
struct RecordedBox {
    QString caption;
    QString text;
    QWidget* parent;
};
std::vector<RecordedBox>& RecordedBoxes();

inline constexpr char16_t StartAddress[] = u"http://start.test/";

// A window over the test double. Unless a test scripts the browser otherwise, a
// navigation runs its three events at once, from inside the navigate call.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override { build(); }

    // A fresh window over a fresh browser; the previous window goes first, so that
    // its control's detaching cannot detach the new one.
    void build()
    {
        form.reset();
        RecordedBoxes().clear();
        opened.clear();
        browser = FakeBrowser::Make();
        browser->OnNavigate = [this](const std::u16string& url) { browser->FireNavigation(url); };
        auto fakeEngine = std::make_unique<FakeEngine>(browser, &viewHolder);
        engine = fakeEngine.get();
        form = std::make_unique<demo::TForm1>(
            std::move(fakeEngine), [this](const QString& address) { opened.push_back(address); },
            std::u16string(StartAddress));
    }

    void TearDown() override
    {
        form.reset();
        browser->OnNavigate = nullptr;
        // Quitting inside QApplication::exec() closes the window, and the last
        // window's closing posts another quit, which the ended exec() leaves queued.
        // Delivered in a later case, outside exec(), it would mark the thread as
        // quitting for good, so that every event loop after it returns at once.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
    }

    // Runs a whole navigation of the top frame, as the control reports it.
    void completeNavigation(const std::u16string& url = u"http://page.test/") { browser->FireNavigation(url); }

    com::ComPtr<FakeBrowser> browser = FakeBrowser::Make();
    // Owned by the window's browser control.
    FakeEngine* engine = nullptr;
    QWidget viewHolder;
    std::vector<QString> opened;
    std::unique_ptr<demo::TForm1> form;
};

}  // namespace navorin::test
