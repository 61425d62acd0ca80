/*
 * Reads recorded traces from disk, adds two sequences spelled out in code, and derives altered
 * copies of a sequence for replay. recordings() and handWritten() both yield Recording values;
 * variantsOf() takes the lines of one, filters them through inputs() and applies one alteration
 * per Variant. Each variant holds a full list of its own, so it replays independently of the
 * others. Positions in variant names count from 1 over the filtered calls, so they can differ from
 * positions in the trace file.
 */
#include "tests/navigation_replay/Recordings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <iterator>

namespace browser::replay {

namespace {

// A cancelled navigate and a redirected request start nothing new, so neither counts as the point
// a late signal has to pass.
bool isStart(const Line& line)
{
    return (line.verb == QStringLiteral("navigate") && !line.flag(QStringLiteral("cancel"))) ||
           (line.verb == QStringLiteral("request") && !line.flag(QStringLiteral("redirect")));
}

bool isSignal(const Line& line)
{
    static const QStringList verbs{QStringLiteral("loading"), QStringLiteral("document"),
                                   QStringLiteral("document-loaded"), QStringLiteral("answered")};
    return verbs.contains(line.verb);
}

// Any status but "started" is an end, so a stopped load counts as much as one that succeeded.
bool isLoadEnd(const Line& line)
{
    return line.verb == QStringLiteral("loading") && line.field(QStringLiteral("status")) != QStringLiteral("started");
}

// How far into the next navigation a late signal is replayed: far enough to reach
// its document and its load's end.
constexpr std::size_t kLatePoints = 12;

}  // namespace

// Both directory levels are listed by name, which keeps the order the same from run to run. A
// missing root lists nothing and gives an empty result.
std::vector<Recording> recordings()
{
    std::vector<Recording> all;
    const QDir root(QStringLiteral(NAVORIN_NAVIGATION_TRACES));
    for (const QString& engine : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir dir(root.filePath(engine));
        for (const QString& file : dir.entryList({QStringLiteral("*.trace")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            // A trace that can't be opened is left out of the result without an error.
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
            Recording r{engine + QLatin1Char('/') + QFileInfo(file).completeBaseName(), {}};
            QTextStream in(&f);
            while (!in.atEnd()) {
                // Lines that don't parse are dropped, so later positions count parsed lines only.
                if (auto line = trace::parse(in.readLine())) r.lines.push_back(*line);
            }
            all.push_back(std::move(r));
        }
    }
    return all;
}

std::vector<Recording> handWritten()
{
    // The page's own navigation, cancelled before its document came, as the engine
    // went on under load: its address changes to the new page, whose document then
    // comes and loads, its load stopped before that or after. The page shown is the
    // new one, and it must have its events.
    const QStringList before{
        QStringLiteral("navigate url=http://h/a.html cancel=0 hung=0 loading=0 at="),
        QStringLiteral("request url=http://h/a.html redirect=0 loading=1 at="),
        QStringLiteral("loading status=started url=http://h/a.html code=0 loading=1 at="),
        QStringLiteral("url-changed loading=1 at=http://h/a.html"),
        QStringLiteral("answered ask=alive doc= valid=1 loading=1 at=http://h/a.html"),
        QStringLiteral("document doc=d0 url=http://h/a.html loading=1 at=http://h/a.html"),
        QStringLiteral("document-loaded doc=d0 status=0 loading=1 at=http://h/a.html"),
        QStringLiteral("loading status=succeeded url=http://h/a.html code=200 loading=0 at=http://h/a.html"),
        QStringLiteral("answered ask=confirm doc=d0 valid=1 loading=0 at=http://h/a.html"),
        QStringLiteral("request url=http://h/late.html redirect=0 loading=1 at=http://h/a.html"),
        QStringLiteral("loading status=started url=http://h/late.html code=0 loading=1 at=http://h/a.html"),
        QStringLiteral("answered-before-navigate cancel=1 loading=1 at=http://h/a.html"),
        QStringLiteral("url-changed loading=1 at=http://h/late.html"),
    };
    const QString stopped =
        QStringLiteral("loading status=stopped url=http://h/late.html code=-3 loading=0 at=http://h/late.html");
    // The state depends on which side of the stop the document falls: still loading before it,
    // idle after it.
    const auto document = [](bool loading) {
        const QString state = loading ? QStringLiteral(" loading=1") : QStringLiteral(" loading=0");
        return QStringList{
            QStringLiteral("document doc=d1 url=http://h/late.html") + state + QStringLiteral(" at=http://h/late.html"),
            QStringLiteral("document-loaded doc=d1 status=200") + state + QStringLiteral(" at=http://h/late.html")};
    };
    const auto recording = [&](const char* name, const QStringList& after) {
        Recording r{QStringLiteral("by-hand/") + QLatin1String(name), {}};
        // The parse result is dereferenced unchecked, so every text above must be a valid trace
        // line.
        for (const QString& text : before + after) r.lines.push_back(*trace::parse(text));
        return r;
    };
    return {
        recording("CancelledThenItsAddressThenItsDocumentThenItsStop", document(true) << stopped),
        recording("CancelledThenItsAddressThenItsStopThenItsDocument", QStringList{stopped} + document(false)),
    };
}

// Keeps the order of the calls. Variants need this filter so that a neighbouring line is always a
// call, whose state can be borrowed.
std::vector<Line> inputs(const std::vector<Line>& lines)
{
    std::vector<Line> in;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(in),
                 [](const Line& l) { return !l.verb.startsWith(QStringLiteral("=>")); });
    return in;
}

std::vector<Variant> variantsOf(const std::vector<Line>& recorded)
{
    const std::vector<Line> lines = inputs(recorded);
    std::vector<Variant> variants;
    // The replay sets the engine's state from these two fields before it makes a line's call, so a
    // moved or new line must carry the state of its new place.
    const auto withState = [](Line line, const Line& from) {
        line.fields[QStringLiteral("loading")] = from.field(QStringLiteral("loading"));
        line.fields[QStringLiteral("at")] = from.field(QStringLiteral("at"));
        return line;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = " of line " + std::to_string(i + 1) + " (" + lines[i].verb.toStdString() + ")";
        // Delayed past the next navigation's start, to each of its next points,
        // arriving in the state the engine is in by then. The page answers in the
        // order it was asked, so an answer never passes the next answer of its kind.
        if (isSignal(lines[i])) {
            const auto after = lines.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            // Without a later start, j is lines.size() and the loop below makes no variant.
            const auto j = static_cast<std::size_t>(std::find_if(after, lines.end(), isStart) - lines.begin());
            // With 16 lines, a document at index 5 and the next start at index 9, end is min(21,
            // 16) = 16, giving seven variants, for to = 9 to 15.
            std::size_t end = std::min(j + kLatePoints, lines.size());
            if (lines[i].verb == QStringLiteral("answered")) {
                const QString ask = lines[i].field(QStringLiteral("ask"));
                const auto nextAnswer = std::find_if(after, lines.end(), [&](const Line& l) {
                    return l.verb == QStringLiteral("answered") && l.field(QStringLiteral("ask")) == ask;
                });
                // If the next answer of this kind comes before the next start, end falls below j
                // and the answer isn't delayed at all.
                end = std::min(end, static_cast<std::size_t>(nextAnswer - lines.begin()));
            }
            for (std::size_t to = j; to < end; ++to) {
                Variant v{"delay" + where + " past line " + std::to_string(to + 1), {}, {}};
                for (std::size_t k = 0; k < lines.size(); ++k) {
                    if (k != i) v.lines.push_back(lines[k]);
                    // Index i lies before to, so the original is already left out here and late
                    // equals to. For i = 5 and to = 9, nine lines precede the late one, which
                    // takes its state from index 10; past the last line it uses that line's own
                    // state.
                    if (k == to) {
                        v.late = v.lines.size();
                        v.lines.push_back(withState(lines[i], lines[std::min(to + 1, lines.size() - 1)]));
                    }
                }
                variants.push_back(std::move(v));
            }
        }
        // A load's end that the engine folded into a later one's.
        if (isLoadEnd(lines[i]) &&
            std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end(), isLoadEnd)) {
            Variant v{"fold" + where, lines, {}};
            v.lines.erase(v.lines.begin() + static_cast<std::ptrdiff_t>(i));
            variants.push_back(std::move(v));
        }
        // The renderer ends right after this line, and its successor as well.
        for (const int deaths : {1, 2}) {
            Variant v{std::to_string(deaths) + " renderer death(s) after line " + std::to_string(i + 1), lines, {}};
            Line death;
            death.verb = QStringLiteral("renderer-ended");
            v.lines.insert(v.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, static_cast<std::size_t>(deaths),
                           withState(death, lines[i]));
            variants.push_back(std::move(v));
        }
        // The page's module announced it twice.
        if (lines[i].verb == QStringLiteral("document") || lines[i].verb == QStringLiteral("document-loaded")) {
            Variant v{"duplicate" + where, lines, {}};
            // The copy follows its original directly and keeps its state unchanged.
            v.lines.insert(v.lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines[i]);
            variants.push_back(std::move(v));
        }
    }
    return variants;
}

}  // namespace browser::replay
