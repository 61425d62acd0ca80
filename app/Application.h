#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

namespace demo {

// The error box's caption for a program file: its name without extension, the
// first character unchanged and the rest in lower case.
QString applicationTitle(const QString& filePath);
// The error box's text: the message, with a full stop appended when its last
// character's code is above 0x2E (so not after a closing parenthesis).
QString errorBoxText(const QString& message);
// The message of an exception: classlib::Exception's own, what() for others.
QString exceptionMessage(std::exception_ptr error);

// A modal box with the stop icon and one OK button.
void showErrorBox(QWidget* parent, const QString& caption, const QString& text);

// Shows error in the application's error box; any other application object gets
// the same box with the title worked out here.
void reportException(std::exception_ptr error);

// Runs a handler and reports what it raises. Qt's own frames are not exception
// safe, so handlers called from inside them must not let an exception unwind
// through them (a mouse event's data, for one, would leak).
template <typename F>
void Guarded(F&& handler)
{
    try {
        handler();
    } catch (...) {
        reportException(std::current_exception());
    }
}

// Processes the events waiting in the queue once and returns when it is empty,
// without waiting for more; called from inside an event's handling, it delivers
// the events queued behind that one too.
void processMessagesOnce();

// The application object: every exception that escapes the handling of an event
// ends here, is shown in the error box, and the program goes on.
class DemoApplication : public QApplication {
    Q_OBJECT

public:
    using ErrorBox = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

    DemoApplication(int& argc, char** argv, ErrorBox errorBox = showErrorBox);

    bool notify(QObject* receiver, QEvent* event) override;

    void showException(std::exception_ptr error);
    QString title() const { return title_; }
    // The window that owns the error box when no other window is active.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

private:
    ErrorBox errorBox_;
    QString title_;
    QPointer<QWidget> mainWindow_;
};

}  // namespace demo
