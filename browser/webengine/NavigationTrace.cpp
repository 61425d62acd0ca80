/*
 * Turns calls into the tracker and the events it delivers into single lines of text, and reads
 * such lines back. A line is a verb followed by key=value words; format escapes the values and
 * parse undoes that, so the two must change together. input and output build their line only while
 * the trace category is on, and put the prefix and tracker number before it. The tables below tie
 * enum values to the words used in those lines, for writing and, except for the states, for
 * reading.
 */
#include "browser/webengine/NavigationTrace.h"

#include <QUrl>

#include <array>
#include <utility>

namespace browser {

// Both categories start at warning level, so the debug output here stays silent until a logging
// rule turns it on.
Q_LOGGING_CATEGORY(lcNavigation, "navorin.navigation", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNavigationTrace, "navorin.navigation.trace", QtWarningMsg)

namespace trace {

namespace {

// Values hold no space, so that a line splits on spaces.
QString escaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // The percent sign is escaped too, or a value already holding %20 would come back as a
        // space. Control characters go the same way, so a newline cannot break a line in two: "a
        // b=1" becomes "a%20b%3d1".
        if (c == QLatin1Char('%') || c == QLatin1Char(' ') || c == QLatin1Char('=') || c.unicode() < 0x20) {
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

template <typename Enum, std::size_t N>
std::optional<Enum> named(const std::array<std::pair<Enum, const char*>, N>& names, const QString& text)
{
    for (const auto& [value, label] : names) {
        if (text == QLatin1String(label)) return value;
    }
    return std::nullopt;
}

// A value missing from its table gives "?", which named turns into no value when read back.
template <typename Enum, std::size_t N>
const char* nameOf(const std::array<std::pair<Enum, const char*>, N>& names, Enum value)
{
    for (const auto& [v, label] : names) {
        if (v == value) return label;
    }
    return "?";
}

// The first match wins in both directions, so labels must stay unique within a table. Changing one
// makes lines recorded with the old word unreadable to engineLoadNamed.
constexpr std::array kLoads{std::pair{EngineLoad::Started, "started"}, std::pair{EngineLoad::Succeeded, "succeeded"},
                            std::pair{EngineLoad::Failed, "failed"}, std::pair{EngineLoad::Stopped, "stopped"}};
constexpr std::array kAsks{std::pair{DocumentAsk::Kind::Confirm, "confirm"},
                           std::pair{DocumentAsk::Kind::Loaded, "loaded"},
                           std::pair{DocumentAsk::Kind::Alive, "alive"}};
constexpr std::array kTimers{std::pair{NavigationTimer::Kind::ConfirmTimeout, "confirm-timeout"},
                             std::pair{NavigationTimer::Kind::OwnDocumentTimeout, "own-document-timeout"},
                             std::pair{NavigationTimer::Kind::OwnDocumentPoll, "own-document-poll"},
                             std::pair{NavigationTimer::Kind::BusyRendererGrace, "busy-renderer-grace"},
                             std::pair{NavigationTimer::Kind::RendererDeathGrace, "renderer-death-grace"}};
constexpr std::array kStates{std::pair{NavigationState::Idle, "Idle"},
                             std::pair{NavigationState::Requested, "Requested"},
                             std::pair{NavigationState::Started, "Started"},
                             std::pair{NavigationState::Committed, "Committed"},
                             std::pair{NavigationState::CommittedBeforeStart, "CommittedBeforeStart"},
                             std::pair{NavigationState::Confirming, "Confirming"},
                             std::pair{NavigationState::ConfirmingCommitted, "ConfirmingCommitted"}};

}  // namespace

// A missing key reads like an empty value, so flag gives false and number gives 0 for it.
QString Line::field(const QString& key) const
{
    const auto it = fields.find(key);
    return it == fields.end() ? QString() : it->second;
}

QString format(const QString& verb, std::initializer_list<Field> fields)
{
    QString line = verb;
    for (const Field& f : fields) line += QLatin1Char(' ') + QLatin1String(f.key) + QLatin1Char('=') + escaped(f.value);
    return line;
}

// The map sorts by key, so a parsed line may come back with its fields reordered: "x url=a code=0"
// becomes "x code=0 url=a".
QString format(const Line& line)
{
    QString text = line.verb;
    for (const auto& [key, value] : line.fields) text += QLatin1Char(' ') + key + QLatin1Char('=') + escaped(value);
    return text;
}

// The caller must cut off the prefix and tracker number first: in "navtrace:3 navigate" the verb
// would be "navtrace:3", and "navigate", having no equals sign, would void the line.
std::optional<Line> parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) return std::nullopt;
    const auto words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Line line;
    line.verb = words.front().toString();
    for (qsizetype i = 1; i < words.size(); ++i) {
        const qsizetype eq = words[i].indexOf(QLatin1Char('='));
        // Catches both a word without an equals sign (-1) and one with an empty key (0); either
        // rejects the whole line.
        if (eq <= 0) return std::nullopt;
        // Of a repeated key the last value stays.
        line.fields[words[i].left(eq).toString()] = QUrl::fromPercentEncoding(words[i].mid(eq + 1).toString().toUtf8());
    }
    return line;
}

bool enabled() { return lcNavigationTrace().isDebugEnabled(); }

void input(int tracker, bool loading, const QUrl& at, const char* verb, std::initializer_list<Field> fields)
{
    if (!enabled()) return;
    QString line = format(QLatin1String(verb), fields);
    // The empty verb makes this part begin with a space, so it joins straight onto the line.
    line += format(QString(), {{"loading", loading}, {"at", at.toString()}});
    // Without noquote, Qt would put the strings in quotes and escape them a second time.
    qCDebug(lcNavigationTrace).noquote() << QLatin1String(kPrefix) + QString::number(tracker) << line;
}

QString describe(const NavigationEvent& event)
{
    switch (event.kind) {
    case NavigationEvent::Kind::BeforeNavigate2:
        return format(QStringLiteral("=>before-navigate"),
                      {{"url", event.url.toString()}, {"cancellable", event.cancellable}});
    case NavigationEvent::Kind::NavigateComplete2:
        return format(QStringLiteral("=>navigate-complete"), {{"url", event.url.toString()}});
    case NavigationEvent::Kind::Completed:
        return format(QStringLiteral("=>completed"), {{"url", event.url.toString()},
                                                      {"failed", event.failedUrl.toString()},
                                                      {"code", event.errorCode},
                                                      {"completed2", event.completed2}});
    case NavigationEvent::Kind::FrameLoaded: return format(QStringLiteral("=>frame-loaded"), {{"url", event.frameUrl}});
    case NavigationEvent::Kind::RendererEnded: return QStringLiteral("=>renderer-ended");
    }
    // Reached only by a kind the switch does not list.
    return {};
}

void output(int tracker, const NavigationEvent& event)
{
    if (!lcNavigationTrace().isDebugEnabled()) return;
    qCDebug(lcNavigationTrace).noquote() << QLatin1String(kPrefix) + QString::number(tracker) << describe(event);
}

void note(const char* what, std::uint64_t navigation, const QString& docId)
{
    // Goes to the plain navigation category, so these notes never mix with the lines meant for
    // parse.
    qCDebug(lcNavigation) << what << navigation << docId;
}

const char* name(EngineLoad status) { return nameOf(kLoads, status); }
const char* name(DocumentAsk::Kind kind) { return nameOf(kAsks, kind); }
const char* name(NavigationTimer::Kind kind) { return nameOf(kTimers, kind); }
const char* name(NavigationState state) { return nameOf(kStates, state); }
std::optional<EngineLoad> engineLoadNamed(const QString& text) { return named(kLoads, text); }
std::optional<DocumentAsk::Kind> askNamed(const QString& text) { return named(kAsks, text); }
std::optional<NavigationTimer::Kind> timerNamed(const QString& text) { return named(kTimers, text); }

}  // namespace trace

}  // namespace browser
