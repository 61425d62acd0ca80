/*
 * Notes each request in call order and returns the answer set beforehand, without waiting or
 * sending anything.
 */
#include "browser/print/RecordingPrintService.h"

namespace browser {

PrintOutcome RecordingPrintService::queued()
{
    PrintOutcome outcome;
    outcome.status = PrintOutcome::Status::Queued;
    outcome.jobId = 1;
    return outcome;
}

PrintOutcome RecordingPrintService::probeService(std::chrono::milliseconds limit)
{
    probes_.append(limit);
    return probeAnswer_;
}

PrintOutcome RecordingPrintService::submitJob(const PrintJob& job, const QByteArray& pdf,
                                              std::chrono::milliseconds limit)
{
    // Held by value, so a test can still read the job after the caller's own is gone.
    submitted_.append({job, pdf, limit});
    return jobAnswer_;
}

}  // namespace browser
