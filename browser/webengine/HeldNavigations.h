#pragma once

#include "browser/webengine/EnginePage.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace browser {

class PageBridge;

// The page's own top-frame navigations, held before their request is sent. The
// engine asks whether one may go on inside a task of its own, where no handler
// could call into a page: it is refused there, its BeforeNavigate2 is raised once
// the engine is free, and one that was not cancelled is made again by the page's
// module the same way (the address gone to, or the form submitted again), so that
// the server sees one request or none, however long the handler takes.
//
// Only what the module can make again is held: a link, a script's address and a
// form whose submission the module saw. The rest (a server's redirect, history,
// a reload, a page without the module) goes on and is reported after the fact.
class HeldNavigations final : public QObject {
public:
    class Host {
    public:
        // Raises BeforeNavigate2 for url: whether it was cancelled, nothing when
        // the backend went in the handler.
        virtual std::optional<bool> raiseBeforeNavigate2(const QUrl& url) = 0;
        // Its handler answered; a navigation let go begins as the page's.
        virtual void answered(const QUrl& url, bool cancelled) = 0;
        // The navigation let go was not made again: it ends as cancelled.
        virtual void notMade() = 0;
        // Runs act later, in order with the events before it.
        virtual void post(std::function<void()> act) = 0;

    protected:
        ~Host() = default;
    };

    HeldNavigations(Host& host, std::shared_ptr<PageBridge> bridge);

    // The engine's request for a top-frame navigation: true when it is held (and
    // so refused to the engine).
    bool hold(const QUrl& url, EnginePage::Host::Request request);
    // The request is the page's making again of a navigation let go: it goes on.
    bool isRenavigation(const QUrl& url);
    // The shown document is submitting a form to url.
    void submissionNoted(const QString& docId, const QUrl& url, bool post);

private:
    struct Held {
        QUrl url;
        bool form = false;
        std::uint64_t generation = 0;
    };
    struct Renavigation {
        QUrl url;
        bool form = false;
        std::uint64_t serial = 0;
    };
    void raise(const Held& held);
    void expire(std::uint64_t serial);

    Host& host_;
    std::shared_ptr<PageBridge> bridge_;
    // The form submission the shown document announced last, until a request takes it.
    struct Submission {
        QString docId;
        QUrl url;
        bool post = false;
    };
    std::optional<Submission> submission_;
    std::optional<Renavigation> renavigation_;
    std::uint64_t lastSerial_ = 0;
};

}  // namespace browser
