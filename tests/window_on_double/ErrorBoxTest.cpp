/*
 * Checks how the demo program turns a C++ exception into a message box: the text taken from it,
 * the full stop added, the caption made from the program's path, and the modal box itself. The
 * earlier tests call those functions directly; the last two throw from an event and from a browser
 * handler and read the outcome in RecordedBoxes(), a list they share. One more test covers the
 * demo's message pump.
 */
#include "tests/window_on_double/WindowFixture.h"

#include <navorin/classlib/SysUtils.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <stdexcept>

namespace navorin::test {
namespace {

// The demo's message pump, run from inside a queued call as a handler's call may
// be: what was queued behind that call is delivered too. Under Qt's GLib event
// loop processEvents alone would leave it queued, and the engine's queued work with it.
TEST(MessagePump, DeliversTheEventsQueuedBehindTheOneItRunsIn)
{
    bool behind = false;
    bool seenInside = false;
    bool ran = false;
    // Declared after the flags and so destroyed before them: calls still queued to it are dropped,
    // and none can write to a flag that is gone.
    QObject context;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            demo::processMessagesOnce();
            // Read here because behind ends up true either way; only its value right after the
            // pump tells whether the second call ran inside the first.
            seenInside = behind;
            ran = true;
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [&] { behind = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return ran && behind; }, std::chrono::seconds(5)));
    EXPECT_TRUE(seenInside);
}

// The first character keeps its case, the rest is lowered and only the last extension goes:
// PROJECT1.EXE gives Project1, and a name ending in .tar.gz keeps its .tar. The literals are split
// where a hex escape would otherwise swallow a following letter such as A.
TEST(ApplicationTitle, IsTheFileNameWithoutExtensionFirstCharacterKept)
{
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/navorin-demo", "navorin-demo"},
        {"/usr/bin/NavorinDemo", "Navorindemo"},
        {"/opt/demo/PROJECT1.EXE", "Project1"},
        {"/opt/demo/navorinDemo", "navorindemo"},
        {"/opt/demo/\xc3\x91"
         "AND\xc3\x9a.tar.gz",
         "\xc3\x91"
         "and\xc3\xba.tar"},
        {"/opt/demo/x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(demo::applicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title));
    }
}

// The last character decides: ')' (0x29), '-' (0x2D) and '.' (0x2E) leave the text alone, while
// '/' (0x2F) is the first to get a full stop. An empty message has no last character and stays
// empty.
TEST(ErrorBoxText, AddsAFullStopAfterCharactersAbove0x2E)
{
    const struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"Interface not supported", "Interface not supported."},
        {"Already ends.", "Already ends."},
        {"dash-", "dash-"},
        {"slash/", "slash/."},
        {"digit 7", "digit 7."},
        {"colon:", "colon:."},
        {"\xc2\xa1"
         "Fallo!",
         "\xc2\xa1"
         "Fallo!"},
        {"se\xc3\xb1"
         "al \xc3\xb1",
         "se\xc3\xb1"
         "al \xc3\xb1."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(demo::errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.text));
    }
}

TEST(ExceptionMessage, TakesTheClassLibraryMessageOrWhat)
{
    EXPECT_EQ(demo::exceptionMessage(std::make_exception_ptr(classlib::EListError(0))),
              QStringLiteral("List index out of bounds (0)"));
    EXPECT_EQ(demo::exceptionMessage(std::make_exception_ptr(classlib::Exception(u"P\u00e1gina"))),
              QStringLiteral("P\u00e1gina"));
    EXPECT_EQ(demo::exceptionMessage(std::make_exception_ptr(std::runtime_error("\xc3\xbc"
                                                                                "ber"))),
              QStringLiteral("\u00fc"
                             "ber"));
    // An int carries neither a message nor what(), so the test asks only for some text, whatever
    // its wording.
    EXPECT_FALSE(demo::exceptionMessage(std::make_exception_ptr(42)).isEmpty());
}

TEST(ErrorBox, IsAModalStopBoxWithOneOkButton)
{
    QWidget owner;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    QTimer probe;
    probe.setInterval(10);
    // showErrorBox returns only when the box closes, so the probe must be running beforehand: it
    // ticks in the box's own event loop, every 10 ms until the box is up.
    QObject::connect(&probe, &QTimer::timeout, &owner, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        probe.stop();
        // Copied out while the box still exists; the click below closes it and lets showErrorBox
        // return.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
    probe.start();
    demo::showErrorBox(&owner, QStringLiteral("Navorindemo"), QStringLiteral("Fallo."));
    EXPECT_EQ(title, QStringLiteral("Navorindemo"));
    EXPECT_EQ(text, QStringLiteral("Fallo."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(modal);
}

class Thrower : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++handled;
        if (handled == 1) throw classlib::Exception(u"Primer fallo");
        return true;
    }
};

TEST(ApplicationObject, ShowsWhatEscapesAnEventAndGoesOn)
{
    RecordedBoxes().clear();
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Delivers both events in one call. handled reaches 2 only if the first exception is caught
    // around its own event; had it left sendPostedEvents, the second event would not have been
    // handled here.
    QCoreApplication::sendPostedEvents(&thrower);
    EXPECT_EQ(thrower.handled, 2);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, QStringLiteral("Primer fallo."));
    // The test program is window_on_double_tests: its first character stays as it is.
    EXPECT_EQ(RecordedBoxes()[0].caption, QStringLiteral("window_on_double_tests"));
}

using HandlerExceptionTest = WindowFixture;

// The index 3 becomes part of the message, which ends in ')', so no full stop is added, unlike in
// the test above.
TEST_F(HandlerExceptionTest, ABrowserEventHandlerFailureReachesTheErrorBox)
{
    form->wbWeb->setOnNavigateComplete2(
        [](QObject*, com::IDispatch*, com::VARIANT*) { throw classlib::EListError(3); });
    completeNavigation();
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, QStringLiteral("List index out of bounds (3)"));
    EXPECT_EQ(RecordedBoxes()[0].caption, QStringLiteral("window_on_double_tests"));
}

}  // namespace
}  // namespace navorin::test
