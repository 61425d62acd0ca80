/*
 * Turns what a service's two hooks answered into the caller's results. Each public call runs its
 * hook first, then hands an outcome that counts as a failure to refusal(), which picks the error
 * code and the sentence by status. Nothing is kept from one call to the next.
 */
#include "browser/print/PrintService.h"

#include "browser/print/PrintMessages.h"

#include <cstdio>

namespace browser {

namespace {

using Status = PrintOutcome::Status;

QString printerLabel(const QString& printer)
{
    return printer.isEmpty() ? QString::fromUtf16(messages::kDefaultPrinter) : printer;
}

Failure failure(com::HRESULT hr, const char16_t* sentence, const QString& printer, const QString& reason)
{
    // Both values go in through one arg() call, so a "%2" inside a printer's name stays as it is.
    return {hr, QString::fromUtf16(sentence).arg(printerLabel(printer), reason)};
}

// Why the service did not take it, in the sentence the person is shown.
Failure refusal(const PrintOutcome& outcome, std::chrono::milliseconds limit)
{
    switch (outcome.status) {
    case Status::NoService:
        return failure(com::E_FAIL, messages::kPrintServiceUnavailable, outcome.printer, outcome.reason);
    case Status::TimedOut: {
        // Counted in fractions, so a limit of 1500 ms reads "1.5 s" and not "1 s".
        const double seconds = std::chrono::duration<double>(limit).count();
        return {com::E_TIMEOUT,
                QString::fromUtf16(messages::kPrintServiceTimedOut).arg(printerLabel(outcome.printer)).arg(seconds)};
    }
    case Status::NoPrinter:
        // An empty name means there is no default printer either, so this sentence has no name to
        // fill in.
        if (outcome.printer.isEmpty()) return {com::E_FAIL, messages::kNoPrinter};
        return failure(com::E_FAIL, messages::kPrinterNotFound, outcome.printer, outcome.reason);
    case Status::PrinterRefuses:
        return failure(com::E_FAIL, messages::kPrinterRefusesJobs, outcome.printer, outcome.reason);
    case Status::NestedTooDeeply: return {com::E_UNEXPECTED, messages::kNestedTooDeeply};
    case Status::Queued:
    case Status::QueuedPaused:
    case Status::Rejected: break;
    }
    // Rejected alone gets here: submit() returns both queued statuses itself, and probe() passes
    // on only two others.
    return failure(com::E_FAIL, messages::kPrintJobRejected, outcome.printer, outcome.reason);
}

}  // namespace

Result<> PrintService::probe(std::chrono::milliseconds limit)
{
    const PrintOutcome outcome = probeService(limit);
    if (outcome.status == Status::NestedTooDeeply) return refusal(outcome, limit);
    if (outcome.status == Status::TimedOut) {
        // Whichever printer it was asked about, a dialog would have waited on the service.
        PrintOutcome late;
        // Its empty printer makes refusal() say "the default printer", whatever name the hook had
        // filled in.
        late.status = Status::TimedOut;
        return refusal(late, limit);
    }
    // Every other status passes, Rejected and PrinterRefuses included.
    return {};
}

Result<int> PrintService::submit(const PrintJob& job, const QByteArray& pdf, std::chrono::milliseconds limit)
{
    const PrintOutcome outcome = submitJob(job, pdf, limit);
    if (outcome.status == Status::QueuedPaused) {
        const QString note =
            QString::fromUtf16(messages::kPrinterPaused).arg(printerLabel(outcome.printer), outcome.reason);
        std::fprintf(stderr, "navorin: %s\n", qPrintable(note));
        std::fflush(stderr);
    }
    if (outcome.status == Status::Queued || outcome.status == Status::QueuedPaused) return outcome.jobId;
    return refusal(outcome, limit);
}

}  // namespace browser
