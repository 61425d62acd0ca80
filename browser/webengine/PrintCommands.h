#pragma once

#include "browser/webengine/CupsJob.h"
#include "browser/webengine/DialogCupsOptions.h"
#include <navorin/com/HResult.h>

#include <QObject>
#include <QPageLayout>
#include <QPageRanges>
#include <QPointer>

#include <chrono>
#include <optional>

class QPrinter;
class QWebEngineView;

namespace browser {

// The control's print commands: print with or without the dialog, preview, page
// setup. The engine writes the page as PDF and the PDF goes to the print service
// as one job; the page setup chosen is kept for the prints that follow.
class PrintCommands final : public QObject {
public:
    PrintCommands(QWebEngineView* view, QObject* parent);

    [[nodiscard]] com::HRESULT print(bool promptUser);
    [[nodiscard]] com::HRESULT preview();
    [[nodiscard]] com::HRESULT pageSetup();

    // Bounds each wait: on the engine for the PDF, on the print service for the job.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    const QPageLayout& pageLayout() const { return pageLayout_; }
    // The page setup's choices that only the print service applies (pages per sheet).
    const CupsOptionList& pageSetupOptions() const { return pageSetupOptions_; }

private:
    // Marks a command as running; safe when the commands object dies meanwhile.
    class Busy {
    public:
        explicit Busy(PrintCommands* owner);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        QPointer<PrintCommands> owner_;
    };

    // What the print dialog chose: where to, on what layout, which pages.
    struct Choice {
        CupsJobRequest job;
        QPageLayout layout;
        QPageRanges ranges;
        bool toFile = false;  // "Print to File": the PDF goes to file, not to a printer
        QString file;
    };

    // Why no command can start now (one running, or the control gone), else S_OK.
    [[nodiscard]] com::HRESULT cannotStart() const;
    // Fails when the print service is there but does not answer in time.
    [[nodiscard]] com::HRESULT serviceAnswers() const;
    std::unique_ptr<QPrinter> newPrinter() const;
    // Shows the print dialog; nothing when it was cancelled, a failure in status.
    std::optional<Choice> askForJob(com::HRESULT& status);
    // Prints what the dialog chose; ready is the page's PDF on the kept layout, if made.
    [[nodiscard]] com::HRESULT printChoice(const Choice& choice, const QByteArray& ready);
    [[nodiscard]] com::HRESULT makePdf(const QPageLayout& layout, const QPageRanges& ranges, QByteArray& pdf) const;
    [[nodiscard]] com::HRESULT submit(const CupsJobRequest& job, const QByteArray& pdf) const;
    QString title() const;

    QPointer<QWebEngineView> view_;
    QPageLayout pageLayout_;
    CupsOptionList pageSetupOptions_;
    std::chrono::milliseconds timeout_{30000};
    bool busy_ = false;
};

}  // namespace browser
