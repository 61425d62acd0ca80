#include "browser/webengine/HeldNavigations.h"

#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/PageBridge.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <utility>

namespace browser {

namespace {

// How long the page has, once its module has made a navigation again, for the
// engine to ask for it: the request follows at once, or never comes (the page
// went on to another).
constexpr auto kRenavigationGrace = std::chrono::milliseconds(2000);

// The address a form posts to, or the one it gets with its entries in the query.
bool sameAction(const QUrl& request, const QUrl& action, bool post)
{
    QUrl::FormattingOptions strip = QUrl::RemoveFragment | QUrl::StripTrailingSlash;
    if (!post) strip |= QUrl::RemoveQuery;
    return request.matches(action, strip);
}

}  // namespace

HeldNavigations::HeldNavigations(Host& host, std::shared_ptr<PageBridge> bridge)
    : host_(host), bridge_(std::move(bridge))
{
}

void HeldNavigations::submissionNoted(const QString& docId, const QUrl& url, bool post)
{
    submission_ = Submission{docId, url, post};
}

bool HeldNavigations::hold(const QUrl& url, EnginePage::Host::Request request)
{
    using Request = EnginePage::Host::Request;
    // Only a document with the module can make it again.
    if (bridge_->docId().isEmpty() || bridge_->rendererDead()) return false;
    Held held{url, request == Request::Form, bridge_->generation()};
    switch (request) {
    case Request::Link:
    case Request::Script: break;
    case Request::Form: {
        const std::optional<Submission> noted = std::exchange(submission_, std::nullopt);
        if (!noted || noted->docId != bridge_->docId() || !sameAction(url, noted->url, noted->post)) return false;
        break;
    }
    case Request::Redirect:
    case Request::Engine: return false;
    }
    host_.post([this, held] { raise(held); });
    return true;
}

bool HeldNavigations::isRenavigation(const QUrl& url)
{
    if (!renavigation_) return false;
    const bool same = renavigation_->form ? sameAction(url, renavigation_->url, false)
                                          : url.matches(renavigation_->url, QUrl::StripTrailingSlash);
    if (!same) return false;
    renavigation_.reset();
    return true;
}

void HeldNavigations::raise(const Held& held)
{
    // Its document has gone: the page that asked for it is no longer there to leave.
    if (bridge_->generation() != held.generation || bridge_->rendererDead()) return;
    const QPointer<HeldNavigations> alive(this);
    const std::optional<bool> cancelled = host_.raiseBeforeNavigate2(held.url);
    if (!cancelled || !alive) return;
    host_.answered(held.url, *cancelled);
    if (*cancelled) return;
    const std::uint64_t serial = ++lastSerial_;
    renavigation_ = Renavigation{held.url, held.form, serial};
    const NodeHandle document{held.generation, 0, NodeKind::Document};
    const auto made = bridge_->call(
        &document,
        QJsonObject{{QStringLiteral("op"), QStringLiteral("renavigate")},
                    {QStringLiteral("kind"), held.form ? QStringLiteral("form") : QStringLiteral("address")},
                    {QStringLiteral("url"), held.url.toString(QUrl::FullyEncoded)}},
        true);
    if (!alive) return;
    if (!made.ok() || made.value().string() == QStringLiteral("lost")) {
        qCWarning(lcNavigation) << "the page could not make the navigation to" << held.url << "again";
        expire(serial);
        return;
    }
    QTimer::singleShot(kRenavigationGrace, this, [this, serial] { expire(serial); });
}

void HeldNavigations::expire(std::uint64_t serial)
{
    if (!renavigation_ || renavigation_->serial != serial) return;
    renavigation_.reset();
    host_.notMade();
}

}  // namespace browser
