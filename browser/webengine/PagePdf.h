#pragma once

#include "browser/common/Result.h"

#include <QByteArray>
#include <QPageLayout>
#include <QPageRanges>

#include <chrono>

class QWebEnginePage;

namespace browser {

// Has the engine write the page as PDF, on layout, with only the pages in ranges
// (all when empty), and waits for it, at most timeout; user input waits meanwhile.
// A range with pages the document does not have is refused (E_INVALIDARG).
Result<QByteArray> renderPagePdf(QWebEnginePage* page, const QPageLayout& layout, const QPageRanges& ranges,
                                 std::chrono::milliseconds timeout);

// The pages in a PDF, 0 when it cannot be read.
int pdfPageCount(const QByteArray& pdf);

}  // namespace browser
