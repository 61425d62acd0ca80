#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QVariant>

// Every script the engine runs in a page. They run in an isolated world, so the
// page's own scripts can neither see nor redefine what they use, and every value
// arrives as a JSON literal.
namespace browser::scripts {

// The world the automation scripts run in, apart from the page's own.
inline constexpr quint32 kWorldId = 1;  // QWebEngineScript::ApplicationWorld

// The page's module as compiled in: one expression, a function of {token}.
const QString& moduleSource();

// Defines __navorin in the isolated world of a document (idempotent). token marks
// the console messages by which documents announce themselves.
QString installSource(const QString& token);

// One request to __navorin.call; the answer is a JSON text
// {ok, value | error, doc} or {missing: true} when the module is not installed yet,
// or the pair [{ok, raw: true, doc}, text] when the value is a long text.
QString callSource(const QJsonObject& request);

// Asks the current document for its identity; docIdFromPing reads the answer
// ("" when the document has no module, as an error page).
QString pingSource();
// The same, answered only once the document has loaded.
QString loadedPingSource();
QString docIdFromPing(const QVariant& answer);

// The script of a load request (as callSource would make it) whose html is UTF-8
// bytes handed in pieces cut anywhere. The text goes into the script once, as it
// is decoded, and comes out exactly as QString::fromUtf8 of all the bytes, a
// leading byte-order mark dropped.
class LoadSource {
public:
    // expectedBytes only sizes the script; any count of bytes may follow.
    explicit LoadSource(qsizetype expectedBytes = 0);
    void append(QByteArrayView bytes);
    QString finish();

private:
    void decode(QByteArrayView bytes);

    QString script_;
    QByteArray pending_;
    bool started_ = false;
};

// A call script (callSource or LoadSource) preceded by the module's install, for
// a document that does not have it yet.
QString installBeforeSource(const QString& token, const QString& callScript);

}  // namespace browser::scripts
