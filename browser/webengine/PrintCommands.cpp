/*
 * Turns the page into a PDF and sends it to a print service or writes it to a file, with Qt's
 * print, page setup and preview dialogs in between. Each public command first asks canStart, then
 * holds busy_ while it runs, because its dialogs spin an event loop in which a second command
 * could arrive. The kept layout and options seed every dialog and promptless print, and only an
 * accepted page setup replaces them. The view, and this object too, can be destroyed while a
 * dialog is open, so guarded pointers are tested before members are used again.
 */
#include "browser/webengine/PrintCommands.h"

#include "browser/common/ScopedCount.h"

#include "browser/print/CupsPrintService.h"
#include "browser/print/DialogChoices.h"
#include "browser/print/KeptPageSetup.h"
#include "browser/print/PdfFile.h"
#include "browser/webengine/Messages.h"
#include "browser/webengine/PagePdf.h"
#include "browser/webengine/PdfPreviewDialog.h"
#include <navorin/com/ErrorInfo.h>

#include <QLocale>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace browser {

namespace {

// Asking the service whether it answers, before a dialog that would wait on it.
constexpr std::chrono::seconds kProbeLimit{5};

[[nodiscard]] com::HRESULT failure(com::HRESULT hr, const char16_t* why)
{
    return com::Fail(hr, why, messages::kSourceWebBrowser);
}

// A command's result as the boundary reports it: its status, and on failure its
// sentence as the thread's error information.
template <typename T>
[[nodiscard]] com::HRESULT reported(const Result<T>& result)
{
    if (result.ok()) return com::S_OK;
    return com::Fail(result.status(), result.description().toStdU16String(), messages::kSourceWebBrowser);
}

// The page size of the person's locale, with even margins; no print service asked.
QPageLayout defaultLayout()
{
    // Only the US system selects Letter; the UK's imperial system is a separate value in Qt and
    // gets A4.
    const bool letter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return {QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
            QPageLayout::Millimeter};
}

// Shows a dialog of Qt's over the view for printer, modal: prepare sets it up, and
// read takes what it holds when it was accepted, before it goes. No answer when
// the commands object went while it was open (the view may have gone too: the
// caller looks).
template <typename Dialog, typename Prepare, typename Read>
std::optional<int> showDialog(PrintCommands* owner, QWidget* over, QPrinter* printer, Prepare prepare, Read read)
{
    // Both pointers are guarded because exec() runs events: destroying the parent widget destroys
    // the dialog too, and then the delete below acts on null and does nothing. The printer must
    // outlive this call, since the dialog works on it.
    QPointer<PrintCommands> self(owner);
    QPointer<Dialog> dialog = new Dialog(printer, over);
    prepare(*dialog);
    const int answer = dialog->exec();
    if (self && dialog && answer == QDialog::Accepted) read(*dialog);
    delete dialog.data();
    if (!self) return std::nullopt;
    return answer;
}

}  // namespace

PrintCommands::PrintCommands(QWebEngineView* view, QObject* parent)
    : PrintCommands(view, std::make_unique<CupsPrintService>(), parent)
{
}

PrintCommands::PrintCommands(QWebEngineView* view, std::unique_ptr<PrintService> service, QObject* parent)
    : QObject(parent), view_(view), service_(std::move(service)), pageLayout_(defaultLayout())
{
}

PrintCommands::~PrintCommands() = default;

Result<> PrintCommands::canStart() const
{
    // Tested before the view, so a second command during a running one gets E_UNEXPECTED even if
    // the view has gone meanwhile.
    if (busy_ > 0) return Failure(com::E_UNEXPECTED, messages::kPrintBusy);
    if (!view_) return Failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    return {};
}

QString PrintCommands::title() const
{
    if (!view_) return {};
    const QString title = view_->page()->title();
    // An untitled page goes by its address, so the job still has a name.
    return title.isEmpty() ? view_->page()->url().toString() : title;
}

std::unique_ptr<QPrinter> PrintCommands::newPrinter() const
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(pageLayout_);
    printer->setDocName(title());
    setDialogCupsOptions(*printer, pageSetupOptions_);
    return printer;
}

// Waits for the shorter of the two limits: the default timeout of 30000 ms gives 5 s, a timeout
// set to 2000 ms gives 2 s.
Result<> PrintCommands::serviceAnswers() const
{
    // Qt's dialogs ask the service on this thread, unbounded: a service that takes
    // connections and answers nothing would hold the window, so it is asked here first.
    return service_->probe(std::min<std::chrono::milliseconds>(timeout_, kProbeLimit));
}

Result<QByteArray> PrintCommands::makePdf(const QPageLayout& layout, const QPageRanges& ranges) const
{
    if (!view_) return Failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    return renderPagePdf(view_->page(), layout, ranges, timeout_);
}

// Three outcomes: a failure, an empty optional when the person cancelled, or the job. Callers must
// test ok() before looking at the optional.
Result<std::optional<PrintJob>> PrintCommands::askForJob()
{
    if (Result<> answers = serviceAnswers(); !answers.ok()) return std::move(answers).failure();
    const auto printer = newPrinter();
    PrintChoices choices;
    // Declared outside the callbacks because the first fills it before the dialog opens and the
    // second reads shown() from it after acceptance.
    std::unique_ptr<KeptPageSetup> kept;
    const auto answer = showDialog<QPrintDialog>(
        this, view_.data(), printer.get(),
        [&](QPrintDialog& dialog) { kept = std::make_unique<KeptPageSetup>(dialog, pageLayout_, pageSetupOptions_); },
        [&](QPrintDialog& dialog) { choices = dialogChoices(dialog, pageLayout_, pageSetupOptions_, kept->shown()); });
    // The answer is tested first: when it is empty this object is gone, and reading view_ would
    // touch freed memory.
    if (!answer || !view_) return Failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringDialog);
    if (*answer != QDialog::Accepted) return std::optional<PrintJob>();
    choices.title = title();
    return std::optional<PrintJob>(jobFor(choices));
}

Result<> PrintCommands::printJob(const PrintJob& job, const QByteArray& ready)
{
    QByteArray pdf = ready;
    // The ready PDF holds all pages on the kept layout, so it serves only a job that asks for just
    // that. Choosing pages 2-3, or landscape where portrait is kept, renders the page again.
    if (pdf.isEmpty() || !job.ranges.isEmpty() || !job.layout.isEquivalentTo(pageLayout_)) {
        Result<QByteArray> made = makePdf(job.layout, job.ranges);
        if (!made.ok()) return std::move(made).failure();
        pdf = std::move(made).value();
    }
    if (job.toFile) return writePdfFile(job.file, pdf);
    Result<int> sent = service_->submit(job, pdf, timeout_);
    if (!sent.ok()) return std::move(sent).failure();
    return {};
}

com::HRESULT PrintCommands::print(bool promptUser)
{
    if (const Result<> can = canStart(); !can.ok()) return reported(can);
    const ScopedCount busy(this, &PrintCommands::busy_);
    if (promptUser) {
        const Result<std::optional<PrintJob>> asked = askForJob();
        // A cancelled dialog is an ok result without a job, so it is reported as S_OK and nothing
        // prints.
        if (!asked.ok() || !asked.value()) return reported(asked);
        return reported(printJob(*asked.value(), {}));
    }
    PrintChoices choices;
    choices.title = title();
    choices.layout = pageLayout_;
    choices.kept = pageSetupOptions_;
    return reported(printJob(jobFor(choices), {}));
}

com::HRESULT PrintCommands::preview()
{
    if (const Result<> can = canStart(); !can.ok()) return reported(can);
    const ScopedCount busy(this, &PrintCommands::busy_);
    // Rendered before the dialog exists, so a failure returns its status without a window
    // appearing.
    Result<QByteArray> made = makePdf(pageLayout_, {});
    if (!made.ok()) return reported(made);
    const QByteArray pdf = std::move(made).value();

    QPointer<PrintCommands> self(this);
    Result<> printed;
    QPointer<PdfPreviewDialog> dialog = new PdfPreviewDialog(pdf, view_.data());
    // The dialog is the connection's context, so the slot ends with it. Capturing printed by
    // reference holds because exec() below keeps this frame alive while the slot can run.
    connect(dialog.data(), &PdfPreviewDialog::printRequested, dialog.data(), [this, self, dialog, pdf, &printed] {
        if (!self) return;
        Result<std::optional<PrintJob>> asked = askForJob();
        const bool chosen = asked.ok() && asked.value();
        if (!asked.ok()) {
            printed = std::move(asked).failure();
        } else if (self && chosen) {
            printed = printJob(*asked.value(), pdf);
        } else {
            printed = Result<>();
        }
        // A print made or failed ends the preview; a cancelled dialog returns to it.
        if (dialog && (chosen || !printed.ok())) dialog->accept();
    });
    dialog->exec();
    delete dialog.data();
    // Checks self before view_, which is a member of the object that may be gone.
    if (!self || !view_) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringPreview);
    return reported(printed);
}

com::HRESULT PrintCommands::pageSetup()
{
    if (const Result<> can = canStart(); !can.ok()) return reported(can);
    const ScopedCount busy(this, &PrintCommands::busy_);
    if (const Result<> answers = serviceAnswers(); !answers.ok()) return reported(answers);
    const auto printer = newPrinter();
    const auto answer = showDialog<QPageSetupDialog>(
        this, view_.data(), printer.get(),
        [this](QPageSetupDialog& dialog) { showKeptPageSetup(dialog, pageLayout_, pageSetupOptions_); },
        [this, &printer](QPageSetupDialog&) {
            // Read from the printer, not the dialog, because Qt's page setup dialog stores its
            // choices there on acceptance. Cancelling skips this callback, so the earlier setup
            // stays and the command still returns S_OK.
            pageLayout_ = printer->pageLayout();
            pageSetupOptions_ = dialogCupsOptions(*printer);
        });
    if (!answer) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringDialog);
    return com::S_OK;
}

}  // namespace browser
