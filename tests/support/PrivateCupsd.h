#pragma once

// A print service of the tests' own: cupsd on a local socket in a temporary
// folder, with a configuration of its own, root or not. Its queues' backend keeps
// each job's file and options, so a test reads what was printed.
//
//   PrivateCupsd cups;
//   if (!cups.started()) GTEST_SKIP() << cups.whyNot();
//   cups.useFromThisThread();          // libcups and Qt's dialogs now ask it
//   ... print to "keep" ...
//   auto job = cups.nextJob();         // its PDF, its options
//
// Queues: "keep" (the default; takes PDF, two-sided and colour), "stopped" (paused
// with a message), "refusing" (not accepting jobs), "textonly" (takes jobs, but
// no PDF), "sheets" (takes PDF through the system's PDF filter, which lays out
// pages per sheet: see whySheetsAreNotLaidOut; no colour model). LimitRequestBody and
// such go in extraConfig.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace navorin::test {

struct KeptJob {
    int id = 0;
    QByteArray pdf;
    QMap<QString, QString> options;  // as the backend got them, copies among them

    // What poppler's tools read in the file.
    int pages() const;
    QString text() const;
    QString pageSize() const;  // pdfinfo's "Page size", e.g. "595.28 x 841.89 pts (A4)"
};

class PrivateCupsd {
public:
    explicit PrivateCupsd(const QString& extraConfig = {});
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    bool started() const { return started_; }
    const QString& whyNot() const { return whyNot_; }
    QString socketPath() const;

    // Empty when the "sheets" queue lays pages out; else why not.
    static QString whySheetsAreNotLaidOut();
    // Points this thread's libcups (and so Qt's print support) at this service.
    void useFromThisThread() const;
    // The next job the backend finished, after those already taken; none within timeout.
    std::optional<KeptJob> nextJob(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Resumes a paused printer, so its queue prints; whether the service did.
    bool resume(const QString& printer) const;
    // Jobs not yet finished or cancelled, on every queue.
    int activeJobs() const;
    // The newest job's id the service knows, finished or not (0: none).
    int newestJobId() const;
    // Whether the job with that id is in the service's list, and still pending or printing.
    bool jobIsActive(int id) const;

private:
    bool start(const QString& extraConfig);
    bool writeFiles(const QString& extraConfig);

    QTemporaryDir dir_;
    QProcess cupsd_;
    bool started_ = false;
    QString whyNot_;
    int lastTaken_ = 0;
};

// poppler's pdfinfo / pdftotext on a PDF in memory; empty when the tool is missing.
QString PdfInfo(const QByteArray& pdf);
QString PdfText(const QByteArray& pdf, const QStringList& options = {QStringLiteral("-layout")});

}  // namespace navorin::test
