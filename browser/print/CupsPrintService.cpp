#include "browser/print/CupsPrintService.h"

#include "browser/print/OffThread.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace browser {

namespace {

// What one exchange on a thread of its own gave: a type of this file alone, so that
// the library exports nothing of the thread's state built for it.
struct CupsJobOutcome {
    PrintOutcome outcome;
};

using Clock = std::chrono::steady_clock;
using Status = PrintOutcome::Status;

// Where the print service is, as this thread's CUPS settings name it. Read on the
// thread that owns them (the GUI thread), handed to the thread that does the work.
struct CupsServer {
    QByteArray host;  // a name, an address or a local socket's path
    int port = 0;
    int encryption = 0;  // http_encryption_t
    QByteArray user;

    static CupsServer current();
};

// How often a blocked read or write looks at the deadline.
constexpr double kPollSeconds = 0.1;
// The most a cancel of a failed job may add to the deadline.
constexpr auto kCancelGrace = std::chrono::milliseconds(500);
// How long past its own deadline a call into the print service may take to end.
constexpr std::chrono::seconds kServiceGrace{2};

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

class Options {
public:
    Options() = default;
    ~Options() { cupsFreeOptions(count_, options_); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    void add(const QString& name, const QString& value)
    {
        count_ = cupsAddOption(name.toUtf8().constData(), value.toUtf8().constData(), count_, &options_);
    }
    int count() const { return count_; }
    cups_option_t* data() const { return options_; }

private:
    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

int msecUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 1, 24LL * 3600 * 1000));
}

// Keeps a blocked call waiting only until the deadline.
int beforeDeadline(http_t* /*http*/, void* data)
{
    return Clock::now() < *static_cast<Clock::time_point*>(data) ? 1 : 0;
}

QString lastError() { return QString::fromUtf8(cupsLastErrorString()); }

PrintOutcome outcome(Status status, const QString& printer, const QString& reason)
{
    PrintOutcome result;
    result.status = status;
    result.printer = printer;
    result.reason = reason;
    return result;
}

// A failed exchange: past the deadline it timed out, whatever the library says.
PrintOutcome failed(Status status, const QString& printer, Clock::time_point deadline)
{
    if (Clock::now() >= deadline) return outcome(Status::TimedOut, printer, QStringLiteral("no answer in time"));
    return outcome(status, printer, lastError());
}

class Session {
public:
    Session(const CupsServer& server, Clock::time_point deadline) : deadline_(deadline)
    {
        if (!server.user.isEmpty()) cupsSetUser(server.user.constData());
        errno = 0;
        http_.reset(httpConnect2(server.host.constData(), server.port, nullptr, AF_UNSPEC,
                                 static_cast<http_encryption_t>(server.encryption), 1, msecUntil(deadline), nullptr));
        if (!http_) {
            connectError_ = errno;
            return;
        }
        httpSetTimeout(http_.get(), kPollSeconds, beforeDeadline, &deadline_);
    }

    http_t* http() const { return http_.get(); }
    Clock::time_point deadline() const { return deadline_; }

    // Why no connection was made: nothing there, or no answer in time.
    PrintOutcome notConnected(const CupsServer& server) const
    {
        if (Clock::now() >= deadline_ || connectError_ == ETIMEDOUT) {
            return outcome(Status::TimedOut, {}, QStringLiteral("no answer in time"));
        }
        const QString where = QString::fromUtf8(server.host);
        const QString why = connectError_ != 0 ? QString::fromLocal8Bit(std::strerror(connectError_)) : lastError();
        return outcome(Status::NoService, {}, QStringLiteral("%1 (%2)").arg(why, where));
    }

    // Looks the printer up (the default one when name is empty).
    // The printer, or why there is none.
    struct Found {
        Dest dest;
        PrintOutcome error;
    };
    Found destination(const QString& name) const
    {
        const QByteArray utf8 = name.toUtf8();
        Found found{Dest(cupsGetNamedDest(http(), name.isEmpty() ? nullptr : utf8.constData(), nullptr)), {}};
        if (!found.dest) {
            if (Clock::now() >= deadline_) {
                found.error = outcome(Status::TimedOut, name, QStringLiteral("no answer in time"));
            } else if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND || name.isEmpty()) {
                found.error = outcome(Status::NoPrinter, name, lastError());
            } else {
                found.error = failed(Status::NoService, name, deadline_);
            }
        }
        return found;
    }

    // Refuses a printer that takes no jobs, in the printer's own words; a paused one
    // takes them, to keep them queued until it is resumed.
    PrintOutcome readiness(const cups_dest_t& dest) const
    {
        const QString name = QString::fromUtf8(dest.name);
        const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
        char assembled[HTTP_MAX_URI];
        if (!uri) {
            httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof assembled, "ipp", nullptr, "localhost", 0,
                             "/printers/%s", dest.name);
            uri = assembled;
        }
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        static const char* const wanted[] = {"printer-state", "printer-state-message", "printer-is-accepting-jobs",
                                             "printer-state-reasons"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(wanted)), nullptr, wanted);
        const Ipp response(cupsDoRequest(http(), request, "/"));
        if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) return failed(Status::NoService, name, deadline_);
        ipp_attribute_t* messageAttr = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT);
        QString message = messageAttr ? QString::fromUtf8(ippGetString(messageAttr, 0, nullptr)) : QString();
        ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (accepting && !ippGetBoolean(accepting, 0)) {
            return outcome(Status::PrinterRefuses, name,
                           message.isEmpty() ? QStringLiteral("it is not accepting jobs") : message);
        }
        ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
        if (state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) {
            return outcome(Status::QueuedPaused, name, message.isEmpty() ? QStringLiteral("stopped") : message);
        }
        return outcome(Status::Queued, name, {});
    }

    // Sends the document of a created job; the reason when any step failed.
    std::optional<QString> send(const char* printer, int job, const QByteArray& pdf) const
    {
        if (cupsStartDocument(http(), printer, job, "document", CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
            return lastError();
        }
        constexpr qsizetype kChunk = 64 * 1024;
        for (qsizetype at = 0; at < pdf.size(); at += kChunk) {
            const auto n = static_cast<size_t>(std::min(kChunk, pdf.size() - at));
            if (cupsWriteRequestData(http(), pdf.constData() + at, n) != HTTP_STATUS_CONTINUE) {
                QString reason = lastError();
                cupsFinishDocument(http(), printer);
                return reason;
            }
        }
        if (cupsFinishDocument(http(), printer) > IPP_STATUS_OK_CONFLICTING) return lastError();
        return std::nullopt;
    }

private:
    Clock::time_point deadline_;
    Http http_;
    int connectError_ = 0;
};

// A job that failed after it was created goes, on a connection of its own if the
// first one broke, so that nothing half-sent waits in the queue.
void cancelJob(const CupsServer& server, const char* printer, int job, Clock::time_point deadline)
{
    const Session session(server, std::max(deadline, Clock::now()) + kCancelGrace);
    if (session.http()) cupsCancelJob2(session.http(), printer, job, 0);
}

CupsServer CupsServer::current()
{
    CupsServer server;
    server.host = cupsServer();
    server.port = ippPort();
    server.encryption = static_cast<int>(cupsEncryption());
    server.user = cupsUser();
    return server;
}

// Whether the service answers at all before deadline (NoService when nothing
// listens, TimedOut when it does not answer), and its default printer's name.
PrintOutcome probeOn(const CupsServer& server, Clock::time_point deadline)
{
    const Session session(server, deadline);
    if (!session.http()) return session.notConnected(server);
    const auto [dest, error] = session.destination({});
    if (!dest) return error.status == Status::NoPrinter ? outcome(Status::Queued, {}, {}) : error;
    return outcome(Status::Queued, QString::fromUtf8(dest->name), {});
}

// Hands pdf to the service as one job (create, send, finish) and gives up at
// deadline, at the latest a fraction of a second later. Blocks; any thread may
// call it, and it shares nothing with other calls.
PrintOutcome submitTo(const CupsServer& server, const PrintJob& request, const QByteArray& pdf,
                      Clock::time_point deadline)
{
    const Session session(server, deadline);
    if (!session.http()) {
        PrintOutcome result = session.notConnected(server);
        result.printer = request.printer;
        return result;
    }
    const auto [dest, error] = session.destination(request.printer);
    if (!dest) return error;
    const QString printer = QString::fromUtf8(dest->name);
    const PrintOutcome ready = session.readiness(*dest);
    if (ready.status != Status::Queued && ready.status != Status::QueuedPaused) return ready;

    Options options;
    for (const auto& [name, value] : request.options) options.add(name, value);
    const QByteArray title = request.title.toUtf8();
    const int job = cupsCreateJob(session.http(), dest->name, title.constData(), options.count(), options.data());
    if (job == 0) return failed(Status::Rejected, printer, deadline);
    if (const auto reason = session.send(dest->name, job, pdf)) {
        const bool late = Clock::now() >= deadline;
        cancelJob(server, dest->name, job, deadline);
        return outcome(late ? Status::TimedOut : Status::Rejected, printer,
                       late ? QStringLiteral("no answer in time") : *reason);
    }
    PrintOutcome done = outcome(ready.status, printer, ready.reason);
    done.jobId = job;
    return done;
}

// What a call off the thread gave, or why it gave nothing.
PrintOutcome ended(OffThreadOutcome<CupsJobOutcome> call, const QString& printer)
{
    if (call.end == NestedWait::End::TooDeep) return outcome(Status::NestedTooDeeply, printer, {});
    if (!call.value) return outcome(Status::TimedOut, printer, QStringLiteral("no answer in time"));
    return std::move(call.value->outcome);
}

}  // namespace

PrintOutcome CupsPrintService::probeService(std::chrono::milliseconds limit)
{
    const CupsServer server = CupsServer::current();
    const auto deadline = Clock::now() + limit;
    return ended(runOffThread<CupsJobOutcome>([server, deadline] { return CupsJobOutcome{probeOn(server, deadline)}; },
                                              limit + kServiceGrace),
                 {});
}

PrintOutcome CupsPrintService::submitJob(const PrintJob& job, const QByteArray& pdf, std::chrono::milliseconds limit)
{
    const CupsServer server = CupsServer::current();
    const auto deadline = Clock::now() + limit;
    return ended(runOffThread<CupsJobOutcome>(
                     [server, job, pdf, deadline] { return CupsJobOutcome{submitTo(server, job, pdf, deadline)}; },
                     limit + kServiceGrace),
                 job.printer);
}

}  // namespace browser
