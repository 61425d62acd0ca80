#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

namespace browser {

// Where the print service is, as this thread's CUPS settings name it. Read on the
// thread that owns them (the GUI thread), handed to the thread that does the work.
struct CupsServer {
    QByteArray host;  // a name, an address or a local socket's path
    int port = 0;
    int encryption = 0;  // http_encryption_t
    QByteArray user;

    static CupsServer current();
};

// One print job: a PDF and what the person chose for it.
struct CupsJobRequest {
    QString printer;  // empty: the service's default printer
    QString title;
    int copies = 1;
    bool collate = true;
    QString sides;                           // IPP "sides", empty for the printer's default
    QString colorMode;                       // IPP "print-color-mode", empty for the printer's default
    QList<QPair<QString, QString>> options;  // further job options, name and value
};

struct CupsJobOutcome {
    enum class Status { Queued, NoService, NoPrinter, PrinterStopped, PrinterRefuses, Rejected, TimedOut };
    Status status = Status::Rejected;
    QString printer;  // the printer it went to, or would have
    QString reason;   // the service's own words, for every status but Queued
    int jobId = 0;
};

// Hands pdf to the service as one job (create, send, finish) and gives up at
// deadline, at the latest a fraction of a second later. A job that was created and
// then failed is cancelled, so nothing half-sent stays queued. Blocks: call it off
// the GUI thread. Any thread may call it; it shares nothing with other calls.
CupsJobOutcome submitPdfJob(const CupsServer& server, const CupsJobRequest& request, const QByteArray& pdf,
                            std::chrono::steady_clock::time_point deadline);

// Whether the service answers at all before deadline (NoService when nothing
// listens, TimedOut when it does not answer), and its default printer's name.
CupsJobOutcome probeService(const CupsServer& server, std::chrono::steady_clock::time_point deadline);

}  // namespace browser
