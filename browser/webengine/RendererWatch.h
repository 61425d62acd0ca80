#pragma once

#include <QObject>
#include <QPointer>

class QWebEnginePage;

namespace browser {

// The page's renderer: which process it is, whether a notice of a renderer's end
// is about the page's own, and ending it when it is stuck in a script.
class RendererWatch final : public QObject {
public:
    class Host {
    public:
        // The page's own renderer has ended.
        virtual void pageRendererEnded() = 0;
        // A renderer the page has already left has ended.
        virtual void formerRendererEnded() = 0;

    protected:
        ~Host() = default;
    };

    RendererWatch(QWebEnginePage* page, Host& host);

    // The renderer running the page now has sent the page's document.
    void noteDocumentRenderer();
    // Ends the page's renderer with SIGKILL; false when there is none of ours to end.
    bool endStuckRenderer();

private:
    void onRendererTerminated();

    QPointer<QWebEnginePage> page_;
    Host& host_;
    // The renderer that last sent the page's document: alive, it is the page's.
    qint64 documentPid_ = 0;
};

}  // namespace browser
