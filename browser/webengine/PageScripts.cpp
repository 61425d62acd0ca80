#include "browser/webengine/PageScripts.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <iterator>

// Outside any namespace, as the resource's registration requires; called before
// the first read so that a static build keeps the resource.
static void initPageModuleResource() { Q_INIT_RESOURCE(PageModule); }

namespace browser::scripts {

namespace {

// A call of the module, or the answer that it is not installed yet.
constexpr char16_t kCallHead[] = u"(typeof __navorin === 'undefined') ? '{\"missing\":true}' : __navorin.call(";

QString jsonLiteral(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString configLiteral(const QString& token) { return jsonLiteral(QJsonObject{{QStringLiteral("token"), token}}); }

}  // namespace

// Read once, from the resource made of PageModule.js.
const QString& moduleSource()
{
    static const QString source = [] {
        initPageModuleResource();
        QFile file(QStringLiteral(":/navorin/PageModule.js"));
        if (!file.open(QIODevice::ReadOnly)) qFatal("The page module is missing from the build.");
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

QString installSource(const QString& token)
{
    return moduleSource() + QLatin1Char('(') + configLiteral(token) + QStringLiteral(");");
}

QString callSource(const QJsonObject& request)
{
    return QString::fromUtf16(kCallHead) + jsonLiteral(request) + QLatin1Char(')');
}

QString pingSource() { return QStringLiteral("(typeof __navorin === 'undefined') ? '' : __navorin.docId()"); }

QString loadedPingSource()
{
    return QStringLiteral(
        "(typeof __navorin === 'undefined' || document.readyState !== 'complete') ? '' : __navorin.docId()");
}

QString docIdFromPing(const QVariant& answer)
{
    return answer.typeId() == QMetaType::QString ? answer.toString() : QString();
}

namespace {

// A load request as callSource would make it, the html written in place.
constexpr char16_t kLoadHead[] = u"{\"op\":\"load\",\"html\":\"";
constexpr char16_t kLoadTail[] = u"\"})";
// Pieces decoded at a time: small enough to stay in the cache, large enough that
// the calls cost nothing.
constexpr qsizetype kDecodePiece = 32 * 1024;

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool needsEscape(char16_t c)
{
    return c < 0x20 || c == u'"' || c == u'\\' || c == 0x2028 || c == 0x2029 || isSurrogate(c);
}

// The inside of a JSON string literal, also valid as JavaScript: U+2028 and
// U+2029 end a line in older JavaScript, and a lone surrogate could be lost
// on its way to the renderer, so both go as escapes.
void appendJsonStringBody(QString& out, QStringView text)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if (!needsEscape(c)) continue;
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        out.append(text.sliced(run, i - run));
        run = i + 1;
        switch (c) {
        case u'"': out.append(u"\\\""); break;
        case u'\\': out.append(u"\\\\"); break;
        case u'\n': out.append(u"\\n"); break;
        case u'\r': out.append(u"\\r"); break;
        case u'\t': out.append(u"\\t"); break;
        case u'\b': out.append(u"\\b"); break;
        case u'\f': out.append(u"\\f"); break;
        default: {
            const char16_t escape[] = {
                u'\\', u'u', hex[(c >> 12) & 0xF], hex[(c >> 8) & 0xF], hex[(c >> 4) & 0xF], hex[c & 0xF]};
            out.append(QStringView(escape, 6));
        }
        }
    }
    out.append(text.sliced(run));
}

// Where bytes may be cut so that decoding the two parts apart gives what decoding
// them whole gives: between two ASCII bytes. Every sequence, well-formed or not,
// has ended before such a point, and nothing after it depends on what came before.
bool cutsCleanly(QByteArrayView bytes, qsizetype at)
{
    return static_cast<unsigned char>(bytes[at]) < 0x80 && static_cast<unsigned char>(bytes[at - 1]) < 0x80;
}

}  // namespace

LoadSource::LoadSource(qsizetype expectedBytes)
{
    // Each byte gives at most one unit; escapes (quotes, line ends) rarely add more
    // than a sixteenth, and a longer script grows in place.
    const qsizetype fixed = qsizetype(std::size(kCallHead) + std::size(kLoadHead) + std::size(kLoadTail));
    script_.reserve(fixed + std::max<qsizetype>(expectedBytes, 0) + std::max<qsizetype>(expectedBytes, 0) / 16);
    script_.append(QStringView(kCallHead));
    script_.append(QStringView(kLoadHead));
}

void LoadSource::decode(QByteArrayView bytes)
{
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = start + kDecodePiece;
        while (end < bytes.size() && !cutsCleanly(bytes, end)) ++end;
        end = std::min(end, bytes.size());
        const QString piece = QString::fromUtf8(bytes.sliced(start, end - start));
        QStringView text = piece;
        if (!started_ && text.startsWith(QChar(0xFEFF))) text = text.sliced(1);
        started_ = true;
        appendJsonStringBody(script_, text);
        start = end;
    }
}

void LoadSource::append(QByteArrayView bytes)
{
    if (bytes.isEmpty()) return;
    // What is pending has no clean cut, so only the new bytes are searched.
    const qsizetype searched = pending_.size();
    pending_.append(bytes);
    for (qsizetype at = pending_.size() - 1; at >= std::max<qsizetype>(searched, 1); --at) {
        if (!cutsCleanly(pending_, at)) continue;
        decode(QByteArrayView(pending_).first(at));
        pending_.remove(0, at);
        return;
    }
}

QString LoadSource::finish()
{
    decode(pending_);
    pending_ = QByteArray();
    script_.append(QStringView(kLoadTail));
    return std::move(script_);
}

QString installBeforeSource(const QString& token, const QString& callScript)
{
    return installSource(token) + QLatin1Char('\n') + callScript;
}

}  // namespace browser::scripts
