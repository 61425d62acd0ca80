/*
 * Carries out print, print preview and page setup for a web view, and reports each result as an
 * HRESULT. A command first passes cannotStart, then holds a Busy for its whole run, because its
 * dialogs and waits let events in that could start another. Printing goes from askForJob, if the
 * user is prompted, through makePdf to a file or to the print service by way of submit. Page setup
 * keeps its layout and options in the object, where later prints and previews pick them up.
 * Dialogs can outlive the view or this object, hence the checks after them.
 */
#include "browser/webengine/PrintCommands.h"

#include "browser/webengine/Messages.h"
#include "browser/webengine/OffThread.h"
#include "browser/webengine/PagePdf.h"
#include "browser/webengine/PdfPreviewDialog.h"
#include <navorin/com/ErrorInfo.h>

#include <QLocale>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace browser {

namespace {

using Clock = std::chrono::steady_clock;
using Status = CupsJobOutcome::Status;

// How long past its own deadline a call into the print service may take to end.
constexpr std::chrono::seconds kServiceGrace{2};
// Asking the service whether it answers, before a dialog that would wait on it.
constexpr std::chrono::seconds kProbeLimit{5};

[[nodiscard]] com::HRESULT failure(com::HRESULT hr, const QString& why)
{
    return com::Fail(hr, why.toStdU16String(), messages::kSourceWebBrowser);
}

[[nodiscard]] com::HRESULT failure(com::HRESULT hr, const char16_t* why)
{
    return com::Fail(hr, why, messages::kSourceWebBrowser);
}

// The page size of the person's locale, with even margins; no print service asked.
QPageLayout defaultLayout()
{
    // Only the US system selects Letter; a locale with UK imperial units gets A4.
    const bool letter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return {QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
            QPageLayout::Millimeter};
}

QString sides(const QPrinter& printer)
{
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: return QStringLiteral("one-sided");
    case QPrinter::DuplexLongSide: return QStringLiteral("two-sided-long-edge");
    case QPrinter::DuplexShortSide: return QStringLiteral("two-sided-short-edge");
    // Auto leaves the edge to the orientation below: landscape turns on the short edge, portrait
    // on the long one.
    case QPrinter::DuplexAuto: break;
    }
    return printer.pageLayout().orientation() == QPageLayout::Landscape ? QStringLiteral("two-sided-short-edge")
                                                                        : QStringLiteral("two-sided-long-edge");
}

// Options of the page setup, overridden by those of the dialog where both name one.
// Qt's print dialog always writes its own pages per sheet, one unless the person
// changed it under Properties: its one does not undo the page setup's choice.
CupsOptionList merged(CupsOptionList kept, const CupsOptionList& chosen)
{
    // Names are compared exactly, and the first match wins.
    const auto find = [](CupsOptionList& list, const QString& name) {
        return std::find_if(list.begin(), list.end(), [&](const auto& option) { return option.first == name; });
    };
    // Kept number-up=4 with the dialog's 1, or with none from it, stays 4. With the dialog's 2 the
    // person did choose, so 2 wins; a kept 1 has nothing to protect.
    const bool keepPerSheet = [&] {
        const auto perSheet = find(kept, QStringLiteral("number-up"));
        const auto dialogs = std::find_if(chosen.begin(), chosen.end(), [](const auto& option) {
            return option.first == QLatin1String("number-up");
        });
        return perSheet != kept.end() && perSheet->second != QLatin1String("1") &&
               (dialogs == chosen.end() || dialogs->second == QLatin1String("1"));
    }();
    for (const auto& option : chosen) {
        // The prefix also catches options such as number-up-layout, which describe the arrangement
        // belonging to the dialog's discarded count.
        if (keepPerSheet && option.first.startsWith(QLatin1String("number-up"))) continue;
        // Replaced in place, so that a name already in the list does not appear twice. kept is a
        // copy, so the stored page setup does not change with a single job.
        if (const auto same = find(kept, option.first); same != kept.end()) {
            same->second = option.second;
        } else {
            kept.append(option);
        }
    }
    return kept;
}

// An empty name stands for the default printer, and messages need something to show for it.
QString printerLabel(const QString& printer)
{
    return printer.isEmpty() ? QString::fromUtf16(messages::kDefaultPrinter) : printer;
}

[[nodiscard]] com::HRESULT outcomeStatus(const CupsJobOutcome& outcome, std::chrono::milliseconds limit)
{
    const QString printer = printerLabel(outcome.printer);
    switch (outcome.status) {
    case Status::Queued: return com::S_OK;
    case Status::NoService:
        return failure(com::E_FAIL,
                       QString::fromUtf16(messages::kPrintServiceUnavailable).arg(printer, outcome.reason));
    case Status::TimedOut: {
        const double seconds = std::chrono::duration<double>(limit).count();
        return failure(com::E_TIMEOUT, QString::fromUtf16(messages::kPrintServiceTimedOut).arg(printer).arg(seconds));
    }
    case Status::NoPrinter:
        // Without a name there was no default printer to fall back on; with one, that printer was
        // not found. The person needs a different message for each.
        if (outcome.printer.isEmpty()) return failure(com::E_FAIL, messages::kNoPrinter);
        return failure(com::E_FAIL, QString::fromUtf16(messages::kPrinterNotFound).arg(printer, outcome.reason));
    case Status::PrinterStopped:
        return failure(com::E_FAIL, QString::fromUtf16(messages::kPrinterStopped).arg(printer, outcome.reason));
    case Status::PrinterRefuses:
        return failure(com::E_FAIL, QString::fromUtf16(messages::kPrinterRefusesJobs).arg(printer, outcome.reason));
    case Status::Rejected: break;
    }
    return failure(com::E_FAIL, QString::fromUtf16(messages::kPrintJobRejected).arg(printer, outcome.reason));
}

[[nodiscard]] com::HRESULT writeFile(const QString& path, const QByteArray& pdf)
{
    if (path.isEmpty()) {
        return failure(com::E_INVALIDARG,
                       QString::fromUtf16(messages::kPrintFileNotWritten).arg(path, u"no file name"));
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        return failure(com::E_FAIL, QString::fromUtf16(messages::kPrintFileNotWritten).arg(path, file.errorString()));
    }
    return com::S_OK;
}

// Shows a dialog of Qt's over the view, modal; no answer when the commands object
// went while it was open (the view may have gone too: the caller looks).
template <typename Dialog, typename... Args>
std::optional<int> showDialog(PrintCommands* owner, QWidget* over, Args&&... args)
{
    QPointer<PrintCommands> self(owner);
    // The dialog is a child of over and is deleted with it if the view goes during exec(). The
    // QPointer is then null, and the delete below does nothing instead of deleting twice.
    QPointer<Dialog> dialog = new Dialog(std::forward<Args>(args)..., over);
    const int answer = dialog->exec();
    delete dialog.data();
    if (!self) return std::nullopt;
    return answer;
}

}  // namespace

// Marks the owner as busy for the life of this object, so every return path of a command clears
// the mark.
PrintCommands::Busy::Busy(PrintCommands* owner) : owner_(owner) { owner->busy_ = true; }

PrintCommands::Busy::~Busy()
{
    // The commands object may have been destroyed while a dialog ran inside this scope, so owner_
    // is tested first.
    if (owner_) owner_->busy_ = false;
}

PrintCommands::PrintCommands(QWebEngineView* view, QObject* parent)
    : QObject(parent), view_(view), pageLayout_(defaultLayout())
{
}

// Must be called before the command makes its own Busy, or it would refuse itself.
com::HRESULT PrintCommands::cannotStart() const
{
    if (busy_) return failure(com::E_UNEXPECTED, messages::kPrintBusy);
    if (!view_) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    return com::S_OK;
}

QString PrintCommands::title() const
{
    if (!view_) return {};
    const QString title = view_->page()->title();
    // A page without a title is named by its address, so the job still has a recognisable name.
    return title.isEmpty() ? view_->page()->url().toString() : title;
}

// Each dialog gets a fresh printer filled from the stored page setup. What the person changes
// there stays in that printer until a caller copies it out, so a cancelled dialog leaves no trace.
std::unique_ptr<QPrinter> PrintCommands::newPrinter() const
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(pageLayout_);
    printer->setDocName(title());
    setDialogCupsOptions(*printer, pageSetupOptions_);
    return printer;
}

com::HRESULT PrintCommands::serviceAnswers() const
{
    // Qt's dialogs ask the service on this thread, unbounded: a service that takes
    // connections and answers nothing would hold the window, so it is asked here first.
    const CupsServer server = CupsServer::current();
    // A timeout_ of 30 s gives a limit of 5 s and a wait of at most 7 s with the grace; a timeout_
    // of 3 s gives 3 and 5.
    const auto limit = std::min<std::chrono::milliseconds>(timeout_, kProbeLimit);
    const auto deadline = Clock::now() + limit;
    // The probe gets the deadline itself; the grace only lets it come back and report. Its values
    // are captured by copy, so it does not depend on this frame.
    const auto [end, outcome] = runOffThread<CupsJobOutcome>(
        [server, deadline] { return probeService(server, deadline); }, limit + kServiceGrace);
    if (end == NestedWait::End::TooDeep) return failure(com::E_UNEXPECTED, messages::kNestedTooDeeply);
    // No outcome means that the call did not even end within the grace, which is reported like a
    // timeout the probe noticed itself.
    if (!outcome || outcome->status == Status::TimedOut) {
        CupsJobOutcome late;
        late.status = Status::TimedOut;
        return outcomeStatus(late, limit);
    }
    // No service at all is no hold-up: the dialog can still print to a file.
    return com::S_OK;
}

// Replaces pdf only on success; on failure the caller's bytes stay as they were.
com::HRESULT PrintCommands::makePdf(const QPageLayout& layout, const QPageRanges& ranges, QByteArray& pdf) const
{
    if (!view_) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    Result<QByteArray> made = renderPagePdf(view_->page(), layout, ranges, timeout_);
    if (!made.ok()) return failure(made.status(), made.description());
    pdf = std::move(made).value();
    return com::S_OK;
}

// Hands the PDF to the print service off this thread, under the same scheme as serviceAnswers but
// with the full timeout_ as its limit.
com::HRESULT PrintCommands::submit(const CupsJobRequest& job, const QByteArray& pdf) const
{
    const CupsServer server = CupsServer::current();
    const auto deadline = Clock::now() + timeout_;
    const auto [end, outcome] = runOffThread<CupsJobOutcome>(
        [server, job, pdf, deadline] { return submitPdfJob(server, job, pdf, deadline); }, timeout_ + kServiceGrace);
    if (end == NestedWait::End::TooDeep) return failure(com::E_UNEXPECTED, messages::kNestedTooDeeply);
    if (!outcome) {
        CupsJobOutcome late;
        late.status = Status::TimedOut;
        // The outcome is made up here, so the printer must be filled in for the message to name
        // it.
        late.printer = job.printer;
        return outcomeStatus(late, timeout_);
    }
    return outcomeStatus(*outcome, timeout_);
}

// Returns no choice in two cases that status tells apart: a failure code when something went
// wrong, S_OK when the person cancelled.
std::optional<PrintCommands::Choice> PrintCommands::askForJob(com::HRESULT& status)
{
    status = serviceAnswers();
    if (com::Failed(status)) return std::nullopt;
    const auto printer = newPrinter();
    const auto answer = showDialog<QPrintDialog>(this, view_.data(), printer.get());
    // The order matters: no answer means that this object is gone, and then view_ must not be
    // read.
    if (!answer || !view_) {
        status = failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringDialog);
        return std::nullopt;
    }
    status = com::S_OK;
    if (*answer != QDialog::Accepted) return std::nullopt;

    Choice choice;
    choice.layout = printer->pageLayout();
    // Ranges are read only when the person chose a page range; otherwise they stay as Choice
    // starts them.
    if (printer->printRange() == QPrinter::PageRange) choice.ranges = printer->pageRanges();
    choice.toFile = printer->outputFormat() == QPrinter::PdfFormat;
    choice.file = printer->outputFileName();
    CupsOptionList options;
    for (const auto& [name, value] : dialogCupsOptions(*printer)) {
        // The engine writes only these pages; the service must not pick among them again.
        if (name == QLatin1String("page-ranges")) {
            // With 2-4 the engine writes a PDF of 3 pages. Passing the option on as well would
            // make the service pick 2-4 out of those 3 and lose the first.
            choice.ranges = QPageRanges::fromString(value);
        } else {
            options.append({name, value});
        }
    }
    choice.job.printer = printer->printerName();
    choice.job.title = title();
    choice.job.copies = printer->copyCount();
    choice.job.collate = printer->collateCopies();
    choice.job.sides = sides(*printer);
    choice.job.colorMode =
        printer->colorMode() == QPrinter::Color ? QStringLiteral("color") : QStringLiteral("monochrome");
    choice.job.options = merged(pageSetupOptions_, options);
    return choice;
}

// ready is a PDF of the whole document already made with pageLayout_, or empty when there is none.
com::HRESULT PrintCommands::printChoice(const Choice& choice, const QByteArray& ready)
{
    QByteArray pdf = ready;
    // The preview's PDF is reused only if the dialog asked for all pages on the same layout; other
    // paper or margins reflow the page, so it is made anew. pageLayout_ still describes the
    // preview, as pageSetup is refused while busy.
    if (pdf.isEmpty() || !choice.ranges.isEmpty() || !choice.layout.isEquivalentTo(pageLayout_)) {
        if (const auto made = makePdf(choice.layout, choice.ranges, pdf); com::Failed(made)) return made;
    }
    if (choice.toFile) return writeFile(choice.file, pdf);
    return submit(choice.job, pdf);
}

com::HRESULT PrintCommands::print(bool promptUser)
{
    if (const auto refused = cannotStart(); com::Failed(refused)) return refused;
    const Busy busy(this);
    if (promptUser) {
        com::HRESULT status = com::S_OK;
        const auto choice = askForJob(status);
        // A cancelled dialog ends here with S_OK, so cancelling is not an error to the caller.
        if (!choice) return status;
        return printChoice(*choice, {});
    }
    QByteArray pdf;
    if (const auto made = makePdf(pageLayout_, {}, pdf); com::Failed(made)) return made;
    // The job names no printer and takes just the stored options, since no dialog was there to
    // choose others. No probe is needed either, as submit has its own time limit.
    CupsJobRequest job;
    job.title = title();
    job.options = pageSetupOptions_;
    return submit(job, pdf);
}

com::HRESULT PrintCommands::preview()
{
    if (const auto refused = cannotStart(); com::Failed(refused)) return refused;
    const Busy busy(this);
    QByteArray pdf;
    if (const auto made = makePdf(pageLayout_, {}, pdf); com::Failed(made)) return made;

    QPointer<PrintCommands> self(this);
    // Stays S_OK if the person closes the preview without printing.
    com::HRESULT printed = com::S_OK;
    QPointer<PdfPreviewDialog> dialog = new PdfPreviewDialog(pdf, view_.data());
    // The dialog is the context, so the connection ends with it. printed is captured by reference
    // and lives in this frame, which outlasts exec(); self and dialog are tracked because the
    // print dialog opened from here can see both destroyed.
    connect(dialog.data(), &PdfPreviewDialog::printRequested, dialog.data(), [this, self, dialog, pdf, &printed] {
        if (!self) return;
        com::HRESULT status = com::S_OK;
        const auto choice = askForJob(status);
        // Tested again, since askForJob ran a dialog of its own. The status it set is kept when
        // there is no choice.
        if (self && choice) status = printChoice(*choice, pdf);
        printed = status;
        // A print made or failed ends the preview; a cancelled dialog returns to it.
        if (dialog && (choice || com::Failed(status))) dialog->accept();
    });
    dialog->exec();
    delete dialog.data();
    // self comes first, as view_ belongs to this object. The result of a print made from the
    // preview is not reported once either has gone.
    if (!self || !view_) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringPreview);
    return printed;
}

com::HRESULT PrintCommands::pageSetup()
{
    if (const auto refused = cannotStart(); com::Failed(refused)) return refused;
    const Busy busy(this);
    if (const auto answers = serviceAnswers(); com::Failed(answers)) return answers;
    const auto printer = newPrinter();
    const auto answer = showDialog<QPageSetupDialog>(this, view_.data(), printer.get());
    // Only the loss of this object matters here: the results go into its members, and the printer
    // belongs to this frame, so a view that went does not stop them.
    if (!answer) return failure(com::RPC_E_DISCONNECTED, messages::kDestroyedDuringDialog);
    // Layout and options are taken together, so they come from the same dialog; cancelling keeps
    // the previous pair.
    if (*answer == QDialog::Accepted) {
        pageLayout_ = printer->pageLayout();
        pageSetupOptions_ = dialogCupsOptions(*printer);
    }
    return com::S_OK;
}

}  // namespace browser
