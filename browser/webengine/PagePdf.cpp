/*
 * Prints a page to PDF by turning the engine's asynchronous callback into a bounded wait, then
 * checks the result by counting its pages. A ranged request whose count does not match is followed
 * by a second print of the whole document, which tells a range outside the document from a failed
 * print. Because events run during each wait, the page is tracked by QPointer and not used again
 * before that is tested.
 */
#include "browser/webengine/PagePdf.h"

#include "browser/control/NestedWait.h"
#include "browser/webengine/Messages.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPointer>
#include <QWebEnginePage>

#include <memory>

namespace browser {

namespace {

// Ranges are inclusive at both ends: 1-3,5 gives 3 + 1 = 4.
int pagesIn(const QPageRanges& ranges)
{
    int pages = 0;
    for (const QPageRanges::Range& range : ranges.toRangeList()) pages += range.to - range.from + 1;
    return pages;
}

enum class Wait { Done, TimedOut, PageGone, RendererGone, TooDeep };

// One printToPdf, waited for, and why it ended; the page may go meanwhile.
struct Written {
    Wait wait;
    QByteArray pdf;
};

Written waitForPdf(QWebEnginePage* page, const QPageLayout& layout, const QPageRanges& ranges,
                   std::chrono::milliseconds timeout)
{
    // Shared with the print callback, which can fire after this function has timed out and
    // returned. The state must therefore not live on the stack.
    struct State {
        bool done = false;
        QByteArray pdf;
        NestedWait* wait = nullptr;
    };
    auto state = std::make_shared<State>();
    const QPointer<QWebEnginePage> alive(page);
    // A page without its renderer never answers.
    if (page->renderProcessPid() == 0) return {Wait::RendererGone, {}};
    // Tested before printing starts, so a refused call leaves no print running.
    if (NestedWait::tooDeep()) return {Wait::TooDeep, {}};
    NestedWait wait(timeout);
    state->wait = &wait;
    page->printToPdf(
        [state](const QByteArray& result) {
            state->done = true;
            state->pdf = result;
            if (state->wait) state->wait->finish();
        },
        layout, ranges);
    // Neither a page that is gone nor one whose renderer ended will answer.
    QObject::connect(page, &QObject::destroyed, wait.context(), [&wait] { wait.finish(); });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, wait.context(), [&wait] { wait.finish(); });
    (void)wait.run();
    // A late callback then only stores its result and does not touch the wait, which ends with
    // this function.
    state->wait = nullptr;
    if (!state->done) {
        if (!alive) return {Wait::PageGone, {}};
        // Both a timeout and an ended renderer leave done false; the process id tells them apart.
        return {page->renderProcessPid() == 0 ? Wait::RendererGone : Wait::TimedOut, {}};
    }
    return {Wait::Done, state->pdf};
}

}  // namespace

int pdfPageCount(const QByteArray& pdf)
{
    if (pdf.isEmpty()) return 0;
    // Declared before the document, so it is destroyed after the document that reads from it.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : 0;
}

Result<QByteArray> renderPagePdf(QWebEnginePage* page, const QPageLayout& layout, const QPageRanges& ranges,
                                 std::chrono::milliseconds timeout)
{
    if (!page) return Failure(com::RPC_E_DISCONNECTED, messages::kDestroyed);
    const QPointer<QWebEnginePage> alive(page);
    const auto waited = [](Wait wait) {
        if (wait == Wait::TimedOut) return Failure(com::E_TIMEOUT, messages::kPrintTimedOut);
        if (wait == Wait::RendererGone) return Failure(com::E_FAIL, messages::kPdfNotMadeRendererEnded);
        if (wait == Wait::TooDeep) return Failure(com::E_UNEXPECTED, messages::kNestedTooDeeply);
        return Failure(com::RPC_E_DISCONNECTED, messages::kDestroyedWhilePrinting);
    };
    // Done means only that the callback ran. A failed print can deliver empty bytes, which count
    // as 0 pages below.
    const Written written = waitForPdf(page, layout, ranges, timeout);
    if (written.wait != Wait::Done) return waited(written.wait);
    const int pages = pdfPageCount(written.pdf);
    // The engine leaves out, or prints all instead of, pages the document lacks.
    if (!ranges.isEmpty() && pages != pagesIn(ranges)) {
        // Only now the whole document, to say how many pages it has.
        if (!alive) return waited(Wait::PageGone);
        const Written whole = waitForPdf(page, layout, {}, timeout);
        if (whole.wait != Wait::Done) return waited(whole.wait);
        const int inDocument = pdfPageCount(whole.pdf);
        // The document has every page asked for, so the wrong count came from the print. For 2-9
        // in a five-page document, 8 pages are expected, and 9 > 5 leads to the range error
        // instead.
        if (ranges.lastPage() <= inDocument) return Failure(com::E_FAIL, messages::kPdfNotMade);
        return Failure(com::E_INVALIDARG,
                       QString::fromUtf16(messages::kPageRangeOutside).arg(ranges.toString()).arg(inDocument));
    }
    if (pages == 0) return Failure(com::E_FAIL, messages::kPdfNotMade);
    return written.pdf;
}

}  // namespace browser
