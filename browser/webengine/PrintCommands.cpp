#include "browser/webengine/PrintCommands.h"

#include "browser/webengine/Messages.h"
#include <navorin/com/ErrorInfo.h>

#include <QEventLoop>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QWebEngineView>

#include <optional>

namespace browser {

namespace {

[[nodiscard]] com::HRESULT failure(com::HRESULT hr, const char16_t* why)
{
    return com::Fail(hr, why, messages::kSourceWebBrowser);
}

// Shows a print dialog of Qt's over the view, modal; no answer when the commands
// object went while it was open (the view may have gone too: the caller looks).
template <typename Dialog, typename Prepare>
std::optional<int> showDialog(PrintCommands* owner, QPrinter* printer, QWidget* over, Prepare prepare)
{
    QPointer<PrintCommands> self(owner);
    QPointer<Dialog> dialog = new Dialog(printer, over);
    prepare(dialog.data());
    const int answer = dialog->exec();
    delete dialog.data();
    if (!self) return std::nullopt;
    return answer;
}

}  // namespace

PrintCommands::Busy::Busy(PrintCommands* owner) : owner_(owner) { owner->busy_ = true; }

PrintCommands::Busy::~Busy()
{
    if (owner_) owner_->busy_ = false;
}

PrintCommands::PrintCommands(QWebEngineView* view, QObject* parent) : QObject(parent), view_(view)
{
    pageLayout_ = QPrinter().pageLayout();
}

std::shared_ptr<QPrinter> PrintCommands::newPrinter() const
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(pageLayout_);
    return printer;
}

com::HRESULT PrintCommands::render(const std::shared_ptr<QPrinter>& printer)
{
    // Only locals after the wait: the control, and this object, may be gone by then.
    const QPointer<QWebEngineView> view = view_;
    if (!view) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    struct State {
        bool done = false;
        bool ok = false;
        QEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    // The engine prints asynchronously onto the printer; the connection keeps the
    // printer alive until the engine is done with it, even past a timeout.
    connect(
        view.data(), &QWebEngineView::printFinished, view.data(),
        [state, printer](bool ok) {
            state->done = true;
            state->ok = ok;
            if (state->loop) state->loop->quit();
        },
        Qt::SingleShotConnection);
    view->print(printer.get());
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(view.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(timeout_);
        // User input waits, as for every call that waits on the page: it could start
        // another command in the middle of this one.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        state->loop = nullptr;
    }
    if (!state->done) {
        return view ? failure(com::E_TIMEOUT, messages::kPrintTimedOut)
                    : failure(com::RPC_E_DISCONNECTED, messages::kDestroyedWhilePrinting);
    }
    return state->ok ? com::S_OK : failure(com::E_FAIL, messages::kPrintFailed);
}

com::HRESULT PrintCommands::cannotStart() const
{
    if (busy_) return failure(com::E_UNEXPECTED, messages::kPrintBusy);
    if (!view_) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    return com::S_OK;
}

com::HRESULT PrintCommands::print(bool promptUser)
{
    if (const auto refused = cannotStart(); com::Failed(refused)) return refused;
    const Busy busy(this);
    if (!promptUser) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            return failure(com::E_FAIL, messages::kNoPrinter);
        }
        auto printer = std::make_shared<QPrinter>(info, QPrinter::HighResolution);
        printer->setPageLayout(pageLayout_);
        return render(printer);
    }
    auto printer = newPrinter();
    const auto answer = showDialog<QPrintDialog>(this, printer.get(), view_.data(), [](QPrintDialog*) {});
    if (!answer || !view_) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringDialog);
    if (*answer != QDialog::Accepted) return com::S_OK;
    return render(printer);
}

com::HRESULT PrintCommands::preview()
{
    if (const auto refused = cannotStart(); com::Failed(refused)) return refused;
    const Busy busy(this);
    auto printer = newPrinter();
    QPointer<PrintCommands> self(this);
    com::HRESULT renderStatus = com::S_OK;
    // The dialog paints on the printer it was given, which is ours.
    const auto paint = [this, self, printer, &renderStatus](QPrintPreviewDialog* dialog) {
        connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [this, self, printer, &renderStatus](QPrinter*) {
            if (!self) return;
            const auto hr = render(printer);
            if (com::Failed(hr)) renderStatus = hr;
        });
    };
    const auto answer = showDialog<QPrintPreviewDialog>(this, printer.get(), view_.data(), paint);
    if (!answer || !view_) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringPreview);
    return renderStatus;
}

com::HRESULT PrintCommands::pageSetup()
{
    if (const auto refused = cannotStart(); com::Failed(refused)) return refused;
    const Busy busy(this);
    auto printer = newPrinter();
    const auto answer = showDialog<QPageSetupDialog>(this, printer.get(), view_.data(), [](QPageSetupDialog*) {});
    if (!answer) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringDialog);
    if (*answer == QDialog::Accepted) pageLayout_ = printer->pageLayout();
    return com::S_OK;
}

}  // namespace browser
