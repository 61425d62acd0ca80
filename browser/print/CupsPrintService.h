#pragma once

#include "browser/print/PrintService.h"

namespace browser {

// The system's print service, through libcups, where this thread's CUPS settings
// name it (read on the calling thread, the GUI thread, when each call begins).
// Each call runs on a thread of its own while the caller waits in a nested wait,
// so the window goes on painting; a job that was created and then failed is
// cancelled, so nothing half-sent stays queued.
class CupsPrintService final : public PrintService {
protected:
    PrintOutcome probeService(std::chrono::milliseconds limit) override;
    PrintOutcome submitJob(const PrintJob& job, const QByteArray& pdf, std::chrono::milliseconds limit) override;
};

}  // namespace browser
