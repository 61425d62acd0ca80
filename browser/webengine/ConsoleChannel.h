#pragma once

#include <QString>
#include <QUrl>

namespace browser {

// The page module's way back to the control: console messages that begin with
// the control's secret token, each a document announcing itself in JSON (see
// PageWire.h). Any other message is the page's own.
class ConsoleChannel {
public:
    class Host {
    public:
        // A top document, as it was created with the module.
        virtual void documentCreated(const QString& docId, const QUrl& url) = 0;
        // The top document's load event has run; httpStatus 0 when unknown.
        virtual void documentLoaded(const QString& docId, int httpStatus) = 0;
        // A subframe's document has loaded, at the address it gives for itself.
        virtual void frameLoaded(const QString& url) = 0;
        // The top document is submitting a form to url.
        virtual void submissionNoted(const QString& docId, const QUrl& url, bool post) = 0;

    protected:
        ~Host() = default;
    };

    ConsoleChannel(QString token, Host& host);

    // True when the message was the module's (and so not the page's to show).
    bool read(const QString& message);

private:
    QString token_;
    Host& host_;
};

}  // namespace browser
