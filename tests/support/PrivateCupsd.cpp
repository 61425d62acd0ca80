/*
 * Runs a cupsd of the tests' own out of a temporary folder, with five queues whose shared backend
 * keeps jobs as files instead of printing them. The constructor writes the configuration, the PPDs
 * and the backend script, starts the daemon and polls until a queue can be found; if that fails,
 * whyNot_ holds the reason. A printed job passes through the daemon's spool and the queue's
 * filters to the script, which writes it to out/, where nextJob() picks it up by rising id.
 * Resuming a queue and asking about jobs go to the daemon over its Unix socket instead.
 */
#include "tests/support/PrivateCupsd.h"

#include <cups/cups.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

namespace navorin::test {

namespace {

// Keeps each job: its file as job-<id>.pdf, the options it was given beside it.
constexpr char kBackend[] = R"SH(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct keep "Unknown" "Keeps each job"'; exit 0; }
dir=${DEVICE_URI#keep:}
umask 022
printf '%s\n%s\n' "$4" "$5" > "$dir/job-$1.options"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$dir/job-$1.part" || exit 1
mv "$dir/job-$1.part" "$dir/job-$1.pdf"
)SH";

// A printer that takes PDF as it is, with two-sided printing and colour to choose.
constexpr char kPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KEEP.PPD"
*Manufacturer: "Tests"
*Product: "(Keep)"
*ModelName: "Keep"
*ShortNickName: "Keep"
*NickName: "Keep"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea Letter/Letter: "0 0 612 792"
*ImageableArea A5/A5: "0 0 420 595"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
*PaperDimension A5/A5: "420 595"
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 AnySetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
*OpenUI *ColorModel/Color Mode: PickOne
*OrderDependency: 10 AnySetup *ColorModel
*DefaultColorModel: RGB
*ColorModel RGB/Color: ""
*ColorModel Gray/Grayscale: ""
*ColorModel KGray/Black Only Grayscale: ""
*CloseUI: *ColorModel
)PPD";

// A printer like most: PDF goes through the system's own PDF filter (pdftopdf,
// from cups-filters), which lays out pages per sheet and turns them; no colour
// model of its own, so the colour is print-color-mode's alone.
QByteArray sheetsPpd()
{
    // Both edits below look for exact text of kPpd, so a change to its filter line or its colour
    // block has to be carried over here.
    QByteArray ppd(kPpd);
    // The first type is what a filter takes, the second what the printer gets. Swapped, the
    // printer no longer takes application/pdf itself, so cupsd has to find a filter that turns it
    // into application/vnd.cups-pdf.
    ppd.replace("*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 -\"",
                "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"");
    const QByteArray close = "*CloseUI: *ColorModel\n";
    const qsizetype from = ppd.indexOf("*OpenUI *ColorModel");
    // Cuts from the start of the opening line to the end of the closing one, its newline included.
    // With the block at 100 and the 22-character closing line at 250, that is 250 + 22 - 100 = 172
    // characters.
    ppd.remove(from, ppd.indexOf(close) + close.size() - from);
    return ppd;
}

// False when the file cannot be opened, takes fewer bytes than given or refuses the permissions.
// Empty permissions leave the mode to the process's umask.
bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

std::unique_ptr<http_t, HttpClose> connectTo(const QString& socket)
{
    // A host that starts with a slash is taken as a socket's path, so the port is 0. The call
    // blocks for at most 2000 ms and gives null when nobody answers, which callers have to check.
    return std::unique_ptr<http_t, HttpClose>(
        httpConnect2(socket.toUtf8().constData(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 2000, nullptr));
}

// Runs tool on a temporary copy of pdf, named between the before and after arguments, and gives
// its standard output. The result is empty when the tool is not installed, the copy cannot be
// written or the run does not finish within 20 s. The exit code is not looked at, so a tool that
// rejects the file gives just what it printed until then.
QString runTool(const QString& tool, const QStringList& before, const QByteArray& pdf, const QStringList& after)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return {};
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size()) return {};
    // The tool opens the file by name, so bytes still in this object's buffer would be missing for
    // it.
    file.flush();
    QProcess process;
    process.start(program, QStringList(before) << file.fileName() << after);
    // Returning here destroys the QProcess, which kills a tool that is still running.
    if (!process.waitForFinished(20000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

QString PdfInfo(const QByteArray& pdf) { return runTool(QStringLiteral("pdfinfo"), {}, pdf, {}); }
QString PdfText(const QByteArray& pdf, const QStringList& options)
{
    // The dash in the output file's place sends the text to standard output, where runTool() reads
    // it.
    return runTool(QStringLiteral("pdftotext"), options, pdf, {QStringLiteral("-")});
}

int KeptJob::pages() const
{
    // The multiline option lets ^ match at each line of the report, not just its first. A line
    // "Pages:   3" gives 3; with no such line, as when pdfinfo is not installed, the result is -1.
    const auto match = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                           .match(PdfInfo(pdf));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString KeptJob::text() const { return PdfText(pdf); }

QString KeptJob::pageSize() const
{
    // Takes the rest of the line as pdfinfo words it, unit and paper name included, so "Page size:
    // 595 x 842 pts (A4)" gives "595 x 842 pts (A4)".
    const auto match = QRegularExpression(QStringLiteral("^Page size:\\s+(.*)$"), QRegularExpression::MultilineOption)
                           .match(PdfInfo(pdf));
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

PrivateCupsd::PrivateCupsd(const QString& extraConfig)
{
    // A socket's path is short; the system's temporary folder keeps it so.
    if (!dir_.isValid()) {
        whyNot_ = QStringLiteral("no temporary folder for cupsd");
        return;
    }
    // Each way start() can fail sets whyNot_ first, so a false here comes with its reason.
    started_ = start(extraConfig);
}

PrivateCupsd::~PrivateCupsd()
{
    // The daemon has to be gone before the members are destroyed, or it could still write into the
    // temporary folder while that is removed. It gets 5 s to end by itself before it is killed.
    if (cupsd_.state() != QProcess::NotRunning) {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(5000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(5000);
        }
    }
}

QString PrivateCupsd::socketPath() const { return dir_.filePath(QStringLiteral("cups.sock")); }

bool PrivateCupsd::writeFiles(const QString& extraConfig)
{
    const QDir dir(dir_.path());
    // As root, cupsd runs the filters as its own user, who must reach the spool.
    if (!QFile::setPermissions(
            dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) {
        return false;
    }
    // mkpath() makes the parents too, so root, spool and bin need no entries of their own.
    for (const char* sub : {"root/ppd", "spool/tmp", "cache", "state", "log", "bin/backend", "out"}) {
        if (!dir.mkpath(QString::fromLatin1(sub))) return false;
    }
    // cupsd's own helpers from the system, the backend ours.
    for (const char* sub : {"daemon", "filter"}) {
        // bin/ serves as cupsd's ServerBin. Its daemon and filter folders are links to the
        // system's, while bin/backend is a real folder, so keep is the one backend this cupsd can
        // find.
        QFile::link(QStringLiteral("/usr/lib/cups/") + QString::fromLatin1(sub),
                    dir.filePath(QStringLiteral("bin/") + QString::fromLatin1(sub)));
    }
    const QString root = dir.path();
    // Whatever cupsd writes is directed below the temporary folder; only DataDir points to the
    // system. The one arg() call fills every %1.
    const QByteArray files = QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                                            "CacheDir %1/cache\nStateDir %1/state\nServerBin %1/bin\n"
                                            "DataDir /usr/share/cups\nAccessLog %1/log/access_log\n"
                                            "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                                            "Printcap %1/state/printcap\n")
                                 .arg(root)
                                 .toUtf8();
    // The policy asks for no authentication, which resume() needs for its administrative request.
    // MaxJobs 0 sets no limit on the jobs remembered. extraConfig is appended after arg() has run,
    // so a percent sign in it stays as it is.
    const QByteArray daemon = (QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                              "DefaultAuthType None\nMaxJobs 0\n"
                                              "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                              "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                                   .arg(socketPath()) +
                               extraConfig + QStringLiteral("\n"))
                                  .toUtf8();
    const QString out = dir.filePath(QStringLiteral("out"));
    // All five queues share one device, so their jobs land in the same out/ under ids that the
    // daemon hands out across queues. The script strips "keep:" from the address to get the
    // folder. The stopped queue accepts jobs but holds them until resume(), whereas the refusing
    // one turns them away. The PPDs written below belong to keep, textonly and sheets and are
    // matched by file name.
    const QByteArray printers = QStringLiteral("<DefaultPrinter keep>\nInfo Keeps each job\nDeviceURI keep:%1\n"
                                               "State Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n"
                                               "<Printer stopped>\nDeviceURI keep:%1\nState Stopped\n"
                                               "StateMessage Paused by the tests\nAccepting Yes\n</Printer>\n"
                                               "<Printer refusing>\nDeviceURI keep:%1\nState Idle\n"
                                               "StateMessage Closed by the tests\nAccepting No\n</Printer>\n"
                                               "<Printer textonly>\nDeviceURI keep:%1\nState Idle\nAccepting Yes\n"
                                               "</Printer>\n"
                                               "<Printer sheets>\nDeviceURI keep:%1\nState Idle\nAccepting Yes\n"
                                               "</Printer>\n")
                                    .arg(out)
                                    .toUtf8();
    // Owner-only: as root, cupsd then runs the backend as root, who may write out/.
    return writeFile(dir.filePath(QStringLiteral("cups-files.conf")), files) &&
           writeFile(dir.filePath(QStringLiteral("cupsd.conf")), daemon) &&
           writeFile(dir.filePath(QStringLiteral("root/printers.conf")), printers) &&
           writeFile(dir.filePath(QStringLiteral("root/ppd/keep.ppd")), kPpd) &&
           writeFile(dir.filePath(QStringLiteral("root/ppd/textonly.ppd")),
                     QByteArray(kPpd).replace("*cupsFilter2: \"application/pdf ", "*cupsFilter2: \"text/plain ")) &&
           writeFile(dir.filePath(QStringLiteral("root/ppd/sheets.ppd")), sheetsPpd()) &&
           writeFile(dir.filePath(QStringLiteral("bin/backend/keep")), kBackend,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool PrivateCupsd::start(const QString& extraConfig)
{
    const QString program = QStringLiteral("/usr/sbin/cupsd");
    if (!QFile::exists(program)) {
        whyNot_ = QStringLiteral("cupsd is not installed (Debian package cups-daemon)");
        return false;
    }
    if (!writeFiles(extraConfig)) {
        whyNot_ = QStringLiteral("cannot write cupsd's configuration in ") + dir_.path();
        return false;
    }
    // Puts standard error into the same stream, so that the readAll() below covers both.
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // With -f cupsd stays in the foreground; otherwise it would fork and cupsd_ would follow a
    // process that ends at once. The -c and -s options name our two configuration files in place
    // of the system's.
    cupsd_.start(program, {QStringLiteral("-f"), QStringLiteral("-c"), dir_.filePath(QStringLiteral("cupsd.conf")),
                           QStringLiteral("-s"), dir_.filePath(QStringLiteral("cups-files.conf"))});
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000) {
        if (cupsd_.state() == QProcess::NotRunning) break;
        if (const auto http = connectTo(socketPath())) {
            // A connection alone is not enough: the daemon counts as started once it can name a
            // queue. The one asked for is the last in printers.conf.
            if (cups_dest_t* dest = cupsGetNamedDest(http.get(), "sheets", nullptr)) {
                // The destination is a copy made for the caller, who has to free it.
                cupsFreeDests(1, dest);
                return true;
            }
        }
        QThread::msleep(20);
    }
    // A log that does not exist yet adds nothing to the message.
    QFile log(dir_.filePath(QStringLiteral("log/error_log")));
    log.open(QIODevice::ReadOnly);
    const QString ended = cupsd_.state() == QProcess::NotRunning
                              ? QStringLiteral("it ended with %1: ").arg(cupsd_.exitCode())
                              : QStringLiteral("its printers did not come up: ");
    // Just the last 600 bytes of the log, where the latest messages are.
    whyNot_ = QStringLiteral("cupsd did not start: ") + ended + QString::fromLocal8Bit(cupsd_.readAll()).trimmed() +
              QStringLiteral(" ") + QString::fromLocal8Bit(log.readAll().right(600)).trimmed();
    return false;
}

QString PrivateCupsd::whySheetsAreNotLaidOut()
{
    // Empty means that the filter is there and the sheets queue can lay out pages.
    if (QFile::exists(QStringLiteral("/usr/lib/cups/filter/pdftopdf"))) return {};
    return QStringLiteral("the system's PDF filter is not installed (Debian package cups-filters)");
}

void PrivateCupsd::useFromThisThread() const
{
    // The variable is for child processes started later; cupsSetServer() is for this thread alone,
    // as libcups keeps the server per thread.
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    cupsSetServer(socketPath().toUtf8().constData());
    // A "host:port" given before set the port too; the printers' addresses use it.
    ippSetPort(631);  // IPP's own
}

// Blocks the thread by sleeping between looks, without running an event loop. Even a timeout of
// zero gets one look at the folder.
std::optional<KeptJob> PrivateCupsd::nextJob(std::chrono::milliseconds timeout)
{
    const QDir out(dir_.filePath(QStringLiteral("out")));
    QElapsedTimer clock;
    clock.start();
    do {
        int next = 0;
        // The pattern passes over the .part files. The script renames a job to .pdf only once it
        // is complete, and writes the options before that, so both files are whole by the time a
        // name matches.
        for (const QString& name : out.entryList({QStringLiteral("job-*.pdf")}, QDir::Files)) {
            // Drops "job-" in front and ".pdf" behind, four characters each: "job-12.pdf" has 10,
            // so mid(4, 2) gives "12".
            const int id = name.mid(4, name.size() - 8).toInt();
            // Finds the lowest id above the last one taken, whatever order the folder lists them
            // in. With 5, 3 and 4 present and 3 taken, next becomes 5, stays so at 3 and ends as
            // 4.
            if (id > lastTaken_ && (next == 0 || id < next)) next = id;
        }
        if (next != 0) {
            // Set before the files are read, so a job whose files cannot be opened is not tried
            // again by the next call.
            lastTaken_ = next;
            KeptJob job;
            job.id = next;
            QFile pdf(out.filePath(QStringLiteral("job-%1.pdf").arg(next)));
            QFile options(out.filePath(QStringLiteral("job-%1.options").arg(next)));
            if (!pdf.open(QIODevice::ReadOnly) || !options.open(QIODevice::ReadOnly)) return std::nullopt;
            job.pdf = pdf.readAll();
            // The script writes two lines, the number of copies and then the option string.
            // value() gives an empty array for a line that is not there.
            const QList<QByteArray> lines = options.readAll().split('\n');
            job.options.insert(QStringLiteral("copies"), QString::fromUtf8(lines.value(0)));
            cups_option_t* parsed = nullptr;
            // Splits the string as CUPS itself does: "sides=two-sided-long-edge fit-to-page" gives
            // two options, the second with the value "true".
            const int count = cupsParseOptions(lines.value(1).constData(), 0, &parsed);
            for (int i = 0; i < count; ++i) {
                job.options.insert(QString::fromUtf8(parsed[i].name), QString::fromUtf8(parsed[i].value));
            }
            // The names and values belong to this array; the loop has made its own strings of
            // them.
            cupsFreeOptions(count, parsed);
            return job;
        }
        QThread::msleep(10);
    } while (clock.elapsed() < timeout.count());
    return std::nullopt;
}

namespace {

// Gives what f returns, or -1 when the daemon cannot be reached. The jobs are freed right after f,
// so f must not keep pointers into them, and its count can be negative when the listing itself
// fails.
template <typename F>
int withJobs(const QString& socket, int which, F f)
{
    const auto http = connectTo(socket);
    if (!http) return -1;
    cups_job_t* jobs = nullptr;
    // No printer name and a 0 for "my jobs" ask for the jobs of all queues and all users.
    const int count = cupsGetJobs2(http.get(), &jobs, nullptr, 0, which);
    const int result = f(jobs, count);
    cupsFreeJobs(count, jobs);
    return result;
}

}  // namespace

bool PrivateCupsd::resume(const QString& printer) const
{
    const auto http = connectTo(socketPath());
    if (!http) return false;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.toUtf8().constData());
    ipp_t* request = ippNewRequest(IPP_OP_RESUME_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // cupsDoRequest() frees the request itself, so only the answer is left to delete. That may be
    // null, which ippDelete() accepts.
    ippDelete(cupsDoRequest(http.get(), request, "/admin/"));
    // The IPP status codes up to this one all report success, some with remarks about attributes.
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

int PrivateCupsd::activeJobs() const
{
    // A listing that fails after connecting counts as 0 jobs, while -1 still means that no
    // connection was made.
    return withJobs(socketPath(), CUPS_WHICHJOBS_ACTIVE, [](cups_job_t*, int count) { return std::max(count, 0); });
}

int PrivateCupsd::newestJobId() const
{
    // Finished jobs count too, so the id stays known after printing. With no jobs at all the
    // result is 0.
    return withJobs(socketPath(), CUPS_WHICHJOBS_ALL, [](cups_job_t* jobs, int count) {
        int newest = 0;
        for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
        return newest;
    });
}

bool PrivateCupsd::jobIsActive(int id) const
{
    // Comparing with 1 makes an unreachable daemon, which gives -1, read as not active.
    return withJobs(socketPath(), CUPS_WHICHJOBS_ACTIVE, [id](cups_job_t* jobs, int count) {
               for (int i = 0; i < count; ++i) {
                   if (jobs[i].id == id) return 1;
               }
               return 0;
           }) == 1;
}

}  // namespace navorin::test
