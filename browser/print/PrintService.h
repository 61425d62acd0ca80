#pragma once

#include "browser/common/Result.h"
#include "browser/print/PrintJob.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace browser {

// What the print service answered to one request, in its own words.
struct PrintOutcome {
    enum class Status {
        Queued,           // taken (a probe: the service answers)
        QueuedPaused,     // taken, and waits in the queue: the printer is paused
        NoService,        // nothing listens where the service should be
        NoPrinter,        // no such printer, or no default one
        PrinterRefuses,   // the printer is not accepting jobs
        Rejected,         // the service refused the job or its document
        TimedOut,         // no answer within the limit
        NestedTooDeeply,  // refused before anything was sent: waits were nested too deeply
    };
    Status status = Status::Rejected;
    QString printer;  // the printer it went to, or would have; empty: the default one
    QString reason;   // the service's own words, for every status but Queued
    int jobId = 0;
};

// The system's print service, behind a seam: the real one over libcups
// (CupsPrintService) and a recording one for tests (RecordingPrintService). The
// public calls turn what the service answered into the sentences the person is
// shown, once for every service; a service supplies only the two hooks. Both
// calls block the caller, at most limit (and a fraction of a second), in a
// nested wait.
class PrintService {
public:
    PrintService() = default;
    virtual ~PrintService() = default;
    PrintService(const PrintService&) = delete;
    PrintService& operator=(const PrintService&) = delete;

    // Fails only where the service would hold a dialog that asks it: it takes
    // connections and does not answer within limit. No service at all is no
    // hold-up (the dialog can still print to a file), nor is having no printer.
    [[nodiscard]] Result<> probe(std::chrono::milliseconds limit);
    // Hands pdf to the service as one job, which gives up after limit; the job's id.
    // A paused printer takes it, as every print does: its job waits in the queue,
    // and one line on stderr says so, since a success carries no sentence.
    [[nodiscard]] Result<int> submit(const PrintJob& job, const QByteArray& pdf, std::chrono::milliseconds limit);

protected:
    virtual PrintOutcome probeService(std::chrono::milliseconds limit) = 0;
    virtual PrintOutcome submitJob(const PrintJob& job, const QByteArray& pdf, std::chrono::milliseconds limit) = 0;
};

}  // namespace browser
