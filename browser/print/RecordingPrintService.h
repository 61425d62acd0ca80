#pragma once

#include "browser/print/PrintService.h"

#include <QList>

namespace browser {

// A print service for tests: it keeps every request it is given and answers each
// as it was told to, so that what goes to a service, and what each of its
// answers becomes, is seen without a print server.
class RecordingPrintService final : public PrintService {
public:
    struct Submitted {
        PrintJob job;
        QByteArray pdf;
        std::chrono::milliseconds limit;
    };

    // The answers to the calls that follow (Queued, job 1, until told otherwise).
    void answerProbesWith(PrintOutcome outcome) { probeAnswer_ = std::move(outcome); }
    void answerJobsWith(PrintOutcome outcome) { jobAnswer_ = std::move(outcome); }

    const QList<std::chrono::milliseconds>& probes() const { return probes_; }
    const QList<Submitted>& submitted() const { return submitted_; }

protected:
    PrintOutcome probeService(std::chrono::milliseconds limit) override;
    PrintOutcome submitJob(const PrintJob& job, const QByteArray& pdf, std::chrono::milliseconds limit) override;

private:
    static PrintOutcome queued();

    PrintOutcome probeAnswer_ = queued();
    PrintOutcome jobAnswer_ = queued();
    QList<std::chrono::milliseconds> probes_;
    QList<Submitted> submitted_;
};

}  // namespace browser
