#pragma once

// The control's print commands on a page of two pages, Qt's dialogs answered by
// the case, and a print service of the tests' own that keeps every job.
#include "tests/support/EngineTest.h"
#include "tests/support/PrivateCupsd.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

class QDialog;
class QMessageBox;
class QPrintDialog;

namespace navorin::test {

template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

// Where the first page's first word starts, in points from the page's left edge.
double firstWordLeft(const QByteArray& pdf);
// The job's options but its name, times and ids, for a failure's message.
std::string optionsOf(const KeptJob& job);

// Presses the dialog's own OK (Print) button.
void pressOk(QDialog* dialog);

// Chooses the printer (by name, or "Print to File (PDF)") in Qt's print dialog.
void choosePrinter(QPrintDialog* dialog, const QString& name);

class BrowserPrintBase : public EngineTest {
protected:
    com::HRESULT exec(com::OLECMDID cmd, com::OLECMDEXECOPT option);
    com::HRESULT print(bool prompt);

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
    void whenPrintDialogShows(std::function<void(QPrintDialog*)> prepare);
};

// Every case prints on a print service of its own, started once for the program.
class BrowserPrint : public BrowserPrintBase {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
    static PrivateCupsd& cups() { return *cups_; }
    // Given each message box of Qt's dialogs; one it does not expect fails the case.
    std::function<bool(QMessageBox*)> onMessageBox_;

    // The case's job, as the backend kept it.
    static KeptJob job();
    static void expectNoJob();

private:
    static PrivateCupsd* cups_;
};

}  // namespace navorin::test
