#pragma once

#include "browser/common/Result.h"
#include "browser/print/PrintJob.h"
#include "browser/print/PrintService.h"
#include <navorin/com/HResult.h>

#include <QObject>
#include <QPageLayout>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QPrinter;
class QWebEngineView;

namespace browser {

// The control's print commands: print with or without the dialog, preview, page
// setup. The engine writes the page as PDF and the PDF goes to the print service
// as one job (browser/print); the page setup chosen is kept for the prints that
// follow.
class PrintCommands final : public QObject {
public:
    // On the system's print service.
    PrintCommands(QWebEngineView* view, QObject* parent);
    PrintCommands(QWebEngineView* view, std::unique_ptr<PrintService> service, QObject* parent);
    ~PrintCommands() override;

    [[nodiscard]] com::HRESULT print(bool promptUser);
    [[nodiscard]] com::HRESULT preview();
    [[nodiscard]] com::HRESULT pageSetup();

    // Bounds each wait: on the engine for the PDF, on the print service for the job.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    const QPageLayout& pageLayout() const { return pageLayout_; }
    // The page setup's choices that only the print service applies (pages per sheet).
    const PrintOptions& pageSetupOptions() const { return pageSetupOptions_; }

private:
    // Why no command can start now (one running, or the control gone).
    [[nodiscard]] Result<> canStart() const;
    // Fails when the print service is there but does not answer in time.
    [[nodiscard]] Result<> serviceAnswers() const;
    std::unique_ptr<QPrinter> newPrinter() const;
    // Shows the print dialog: the job it chose, none when it was cancelled.
    [[nodiscard]] Result<std::optional<PrintJob>> askForJob();
    // Prints job; ready is the page's PDF on the kept layout, if made.
    [[nodiscard]] Result<> printJob(const PrintJob& job, const QByteArray& ready);
    [[nodiscard]] Result<QByteArray> makePdf(const QPageLayout& layout, const QPageRanges& ranges) const;
    QString title() const;

    QPointer<QWebEngineView> view_;
    std::unique_ptr<PrintService> service_;
    QPageLayout pageLayout_;
    PrintOptions pageSetupOptions_;
    std::chrono::milliseconds timeout_{30000};
    // Commands running: one at a time.
    int busy_ = 0;
};

}  // namespace browser
