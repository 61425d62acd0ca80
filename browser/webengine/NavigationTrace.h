#pragma once

#include "browser/webengine/NavigationTypes.h"

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>

namespace browser {

Q_DECLARE_LOGGING_CATEGORY(lcNavigation)
// Each call into the tracker as one line, with the engine's state beside it: the
// record that its unit tests replay (QT_LOGGING_RULES="navorin.navigation.trace.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcNavigationTrace)

namespace trace {

// What a trace line starts with in the log.
inline constexpr char kPrefix[] = "navtrace:";

struct Field {
    Field(const char* name, QString text) : key(name), value(std::move(text)) {}
    Field(const char* name, const char* text) : key(name), value(QString::fromLatin1(text)) {}
    Field(const char* name, bool flag) : key(name), value(flag ? QStringLiteral("1") : QStringLiteral("0")) {}
    Field(const char* name, int number) : key(name), value(QString::number(number)) {}
    const char* key;
    QString value;
};

// One call, as verb and fields; the engine's state is in "loading" and "at".
struct Line {
    QString verb;
    std::map<QString, QString> fields;
    QString field(const QString& key) const;
    bool flag(const QString& key) const { return field(key) == QStringLiteral("1"); }
    int number(const QString& key) const { return field(key).toInt(); }
};

QString format(const QString& verb, std::initializer_list<Field> fields);
QString format(const Line& line);
// Nothing for a line that is not a trace (a comment, a blank line).
std::optional<Line> parse(QStringView text);

// Whether calls are traced at all: when not, nothing of a line needs making.
bool enabled();
// tracker tells one control's lines from another's; loading and at are the
// engine's state as the call finds it.
void input(int tracker, bool loading, const QUrl& at, const char* verb, std::initializer_list<Field> fields);
// An event the tracker delivered, as a line that starts with "=>".
void output(int tracker, const NavigationEvent& event);
QString describe(const NavigationEvent& event);
void note(const char* what, std::uint64_t navigation, const QString& docId = {});

const char* name(EngineLoad status);
const char* name(DocumentAsk::Kind kind);
const char* name(NavigationTimer::Kind kind);
const char* name(NavigationState state);
std::optional<EngineLoad> engineLoadNamed(const QString& name);
std::optional<DocumentAsk::Kind> askNamed(const QString& name);
std::optional<NavigationTimer::Kind> timerNamed(const QString& name);

}  // namespace trace

}  // namespace browser
