#pragma once

#include <navorin/com/HResult.h>

#include <QObject>
#include <QPageLayout>
#include <QPointer>

#include <chrono>
#include <memory>

class QPrinter;
class QWebEngineView;

namespace browser {

// The control's print commands: print with or without the dialog, preview, page
// setup. The page setup chosen is kept for the prints that follow.
class PrintCommands final : public QObject {
public:
    PrintCommands(QWebEngineView* view, QObject* parent);

    [[nodiscard]] com::HRESULT print(bool promptUser);
    [[nodiscard]] com::HRESULT preview();
    [[nodiscard]] com::HRESULT pageSetup();

    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    const QPageLayout& pageLayout() const { return pageLayout_; }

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

    // Why no command can start now (one running, or the control gone), else S_OK.
    [[nodiscard]] com::HRESULT cannotStart() const;
    std::shared_ptr<QPrinter> newPrinter() const;
    // Prints the page on printer and waits (bounded) until the engine is done.
    [[nodiscard]] com::HRESULT render(const std::shared_ptr<QPrinter>& printer);

    QPointer<QWebEngineView> view_;
    QPageLayout pageLayout_;
    std::chrono::milliseconds timeout_{30000};
    bool busy_ = false;
};

}  // namespace browser
