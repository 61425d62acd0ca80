// The load script without an engine: its request, read back by Qt's own JSON
// parser, must carry exactly the text that QString::fromUtf8 makes of the bytes
// (a leading byte-order mark dropped), however the bytes were cut into pieces.
#include "browser/webengine/PageScripts.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <random>
#include <string>
#include <vector>

namespace navorin::test {
namespace {

using browser::scripts::LoadSource;
using namespace std::string_literals;

// What the document's Load made of its bytes before: Qt's decoding drops one
// leading U+FEFF, and Load one more.
QString Expected(const std::string& bytes)
{
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

// The request object inside the script, as the page's JSON.parse would see it.
// Qt's parser drops a U+FEFF that begins a string value, so the html string gets
// a mark of its own in front, which changes nothing else in the literal.
QJsonObject Request(const QString& script)
{
    const QString call = QStringLiteral("__navorin.call(");
    const qsizetype open = script.indexOf(call);
    if (open < 0 || !script.endsWith(QLatin1Char(')'))) return {};
    const qsizetype from = open + call.size();
    QString json = script.mid(from, script.size() - 1 - from);
    json.replace(QStringLiteral("\"html\":\""), QStringLiteral("\"html\":\"#"));
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// Units that must never stand raw in a script: they would end the literal or
// its line, or not survive the way to the renderer.
qsizetype FirstUnsafeUnit(const QString& script)
{
    for (qsizetype i = 0; i < script.size(); ++i) {
        const char16_t c = script[i].unicode();
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < script.size() && script[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x2028 || c == 0x2029 || high || low) return i;
    }
    return -1;
}

QString Script(const std::string& bytes, const std::vector<std::size_t>& pieces)
{
    LoadSource source(static_cast<qsizetype>(bytes.size()));
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        piece = std::min(piece, bytes.size() - at);
        source.append(QByteArrayView(bytes.data() + at, static_cast<qsizetype>(piece)));
        at += piece;
    }
    source.append(QByteArrayView(bytes.data() + at, static_cast<qsizetype>(bytes.size() - at)));
    return source.finish();
}

void ExpectCarries(const std::string& bytes, const std::vector<std::size_t>& pieces, const std::string& label)
{
    const QString script = Script(bytes, pieces);
    const QJsonObject request = Request(script);
    EXPECT_EQ(request.value(QStringLiteral("op")).toString(), QStringLiteral("load")) << label;
    const QString html = request.value(QStringLiteral("html")).toString();
    EXPECT_TRUE(html == QLatin1Char('#') + Expected(bytes))
        << label << ": " << testing::PrintToString(html.toStdU16String());
    EXPECT_EQ(FirstUnsafeUnit(script), -1) << label;
}

struct TrickyCase {
    const char* name;
    std::string bytes;
};

const TrickyCase kTricky[] = {
    {"empty", ""},
    {"quotes and backslashes", R"(say "hi" 'there' \ \\ \" \n \u0041 `${x}`)"},
    {"breaking out of the call", "\"})); throw new Error('out'); //"},
    {"script end", "</script><script>throw 1</script>"},
    {"every control character",
     [] {
         std::string s;
         for (char c = 1; c < 0x20; ++c) s += c;
         return s + "\x7F" + "\0"s + "after nul";
     }()},
    {"line separators", "a\xE2\x80\xA8"
                        "b\xE2\x80\xA9"
                        "c"},
    {"beyond the basic plane", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    {"leading byte-order mark", "\xEF\xBB\xBF<p>x</p>"},
    {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFx"},
    {"byte-order mark inside", "a\xEF\xBB\xBF"
                               "b"},
    {"an encoded surrogate", "a\xED\xA0\x80z\xED\xBF\xBF"},
    {"truncated sequences", "\xE2\x82"
                            "a\xF0\x9F\x98"
                            "b\xC3"},
    {"overlong and out of range", "\xC0\x80\xE0\x80\xAF\xF4\x90\x80\x80\xF5\x80"},
    {"stray continuation bytes", "\x80\x81\xBF"
                                 "a\xBF\xBF\xBF\xBF\xBF"},
    {"invalid lead bytes", "\xF8\x88\x80\x80\x80\xFE\xFF"},
};

TEST(LoadScript, CarriesTrickyTextsExactlyHoweverTheyAreCut)
{
    for (const TrickyCase& c : kTricky) {
        ExpectCarries(c.bytes, {}, c.name + " whole"s);
        ExpectCarries(c.bytes, std::vector<std::size_t>(c.bytes.size(), 1), c.name + " byte by byte"s);
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            ExpectCarries(c.bytes, {cut}, c.name + " cut at "s + std::to_string(cut));
        }
    }
}

// Long texts cross the pieces the script decodes at a time, and the reads of a
// stream: a sequence or a malformed one is cut in every way there.
TEST(LoadScript, CarriesLongTextsExactlyInAnyPieces)
{
    std::mt19937 random(20240611);
    const std::vector<std::string> atoms = {"<p>",
                                            "a",
                                            " ",
                                            "\"",
                                            "\\",
                                            "\r\n",
                                            "\xC3\xA9",
                                            "\xE2\x80\xA8",
                                            "\xE4\xB8\xAD",
                                            "\xF0\x9F\x98\x80",
                                            "\xED\xA0\x80",
                                            "\xE2\x82",
                                            "\x80",
                                            "\xFF",
                                            "\x01"};
    std::vector<std::string> texts;
    for (int t = 0; t < 4; ++t) {
        std::string text;
        while (text.size() < 300'000) text += atoms[random() % atoms.size()];
        texts.push_back(std::move(text));
    }
    // No two ASCII bytes side by side anywhere: nowhere to cut cleanly.
    std::string noAsciiPairs;
    while (noAsciiPairs.size() < 200'000)
        noAsciiPairs += "\xE4\xB8\xAD"
                        "a\xF0\x9F\x98\x80\xE2\x82";
    texts.push_back(noAsciiPairs);
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::vector<std::size_t> steady(texts[t].size() / 65536 + 1, 65536);
        std::vector<std::size_t> ragged;
        for (std::size_t total = 0; total < texts[t].size();) {
            ragged.push_back(random() % 70'000 + 1);
            total += ragged.back();
        }
        ExpectCarries(texts[t], {}, "text " + std::to_string(t) + " whole");
        ExpectCarries(texts[t], steady, "text " + std::to_string(t) + " in 64 KB reads");
        ExpectCarries(texts[t], ragged, "text " + std::to_string(t) + " in ragged reads");
    }
}

}  // namespace
}  // namespace navorin::test
