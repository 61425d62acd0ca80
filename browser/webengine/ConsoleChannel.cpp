/*
 * Tells the module's console messages from the page's by their token prefix, reads what follows as
 * JSON and makes the one Host call its "e" field selects. The host is held by reference, so it
 * must outlive the channel.
 */
#include "browser/webengine/ConsoleChannel.h"

#include "browser/webengine/LocalFileScheme.h"
#include "browser/webengine/PageWire.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace browser {

ConsoleChannel::ConsoleChannel(QString token, Host& host) : token_(std::move(token)), host_(host) {}

bool ConsoleChannel::read(const QString& message)
{
    if (!message.startsWith(token_)) return false;
    const auto doc = QJsonDocument::fromJson(message.mid(token_.size()).toUtf8()).object();
    const QString event = doc.value(QStringLiteral("e")).toString();
    const QString docId = doc.value(QStringLiteral("doc")).toString();
    if (event == kAnnounceDocument) {
        host_.documentCreated(docId, QUrl(doc.value(QStringLiteral("url")).toString()));
    } else if (event == kAnnounceDocumentLoaded) {
        // A missing status reads as 0, which the host takes as unknown.
        host_.documentLoaded(docId, doc.value(QStringLiteral("status")).toInt());
    } else if (event == kAnnounceFrameLoad) {
        // A local frame's document runs at the address it is served from.
        const QUrl frame(doc.value(QStringLiteral("url")).toString());
        host_.frameLoaded(LocalFileScheme::reported(frame).toString());
    } else if (event == kAnnounceSubmission) {
        host_.submissionNoted(docId, QUrl(doc.value(QStringLiteral("url")).toString()),
                              doc.value(QStringLiteral("post")).toBool());
    }
    // True even for an unknown event or broken JSON: the token alone decides whose message it is.
    return true;
}

}  // namespace browser
