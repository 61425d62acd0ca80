// The names of the wire as the page's module gives them, read from the module as
// compiled in, beside those of PageWire.h: a value changed on one side only, or a
// name one side lacks, fails here, not as the wrong node on a real page.
#include "browser/webengine/PageBridge.h"
#include "browser/webengine/PageScripts.h"
#include "browser/webengine/PageWire.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace navorin::test {
namespace {

using browser::NodeKind;

// The module's WIRE object. It is written as JSON, so Qt's parser reads it from the
// brace after its declaration up to where the text after it begins.
QJsonObject PageWire()
{
    const QString& module = browser::scripts::moduleSource();
    const QString declaration = QStringLiteral("const WIRE = ");
    const qsizetype at = module.indexOf(declaration);
    if (at < 0 || module.indexOf(declaration, at + 1) >= 0) {
        ADD_FAILURE() << "The page module declares WIRE " << (at < 0 ? "nowhere" : "more than once");
        return {};
    }
    const QByteArray rest = module.sliced(at + declaration.size()).toUtf8();
    QJsonParseError error{};
    (void)QJsonDocument::fromJson(rest, &error);
    if (error.error != QJsonParseError::GarbageAtEnd) {
        ADD_FAILURE() << "WIRE is not a JSON object followed by script: " << error.errorString().toStdString() << " at "
                      << error.offset;
        return {};
    }
    const QJsonDocument wire = QJsonDocument::fromJson(rest.first(error.offset), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(wire.isObject());
    return wire.object();
}

struct WireName {
    const char* group;
    const char* name;
    QJsonValue value;
};

// Each of PageWire.h's constants under the group and name the module gives it.
std::vector<WireName> BridgeNames()
{
    using namespace browser;
    const auto bits = [](Fact f) { return QJsonValue(static_cast<int>(f)); };
    return {
        {"node", "document", kNodeDocument},
        {"node", "forms", kNodeForms},
        {"node", "links", kNodeLinks},
        {"node", "body", kNodeBody},
        {"node", "firstHandedOut", kNodeFirstHandedOut},
        {"kind", "document", kKindDocument},
        {"kind", "collection", kKindCollection},
        {"kind", "form", kKindForm},
        {"kind", "element", kKindElement},
        {"kind", "input", kKindInput},
        {"kind", "select", kKindSelect},
        {"kind", "textarea", kKindTextArea},
        {"kind", "body", kKindBody},
        {"kind", "option", kKindOption},
        {"kind", "button", kKindButton},
        {"fact", "tag", bits(kTag)},
        {"fact", "id", bits(kIdAttr)},
        {"fact", "name", bits(kName)},
        {"fact", "value", bits(kValue)},
        {"fact", "text", bits(kText)},
        {"fact", "type", bits(kType)},
        {"fact", "checked", bits(kChecked)},
        {"fact", "all", bits(kAllFacts)},
        {"fact", "label", bits(kLabel)},
        {"announce", "document", kAnnounceDocument},
        {"announce", "documentLoad", kAnnounceDocumentLoaded},
        {"announce", "frameDocument", kAnnounceFrameDocument},
        {"announce", "frameLoad", kAnnounceFrameLoad},
        {"announce", "submission", kAnnounceSubmission},
    };
}

// A value as JSON, so that 3 and "3" (or a missing value, null) read apart.
std::string Shown(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2).toStdString();
}

TEST(PageWire, EveryNameOfTheBridgeHasTheSameValueInThePageModule)
{
    const QJsonObject page = PageWire();
    for (const auto& [group, name, value] : BridgeNames()) {
        const QJsonValue theirs = page.value(QLatin1StringView(group)).toObject().value(QLatin1StringView(name));
        EXPECT_EQ(theirs, value) << group << '.' << name << ": the module gives " << Shown(theirs) << ", PageWire.h "
                                 << Shown(value);
    }
}

TEST(PageWire, ThePageModuleNamesNothingTheBridgeLacks)
{
    const QJsonObject page = PageWire();
    ASSERT_FALSE(page.isEmpty());
    const auto names = BridgeNames();
    for (auto group = page.begin(); group != page.end(); ++group) {
        ASSERT_TRUE(group->isObject()) << group.key().toStdString() << " is not a group of names";
        const QJsonObject members = group->toObject();
        for (auto member = members.begin(); member != members.end(); ++member) {
            const bool known = std::any_of(names.begin(), names.end(), [&](const WireName& n) {
                return group.key() == QLatin1StringView(n.group) && member.key() == QLatin1StringView(n.name);
            });
            EXPECT_TRUE(known) << group.key().toStdString() << '.' << member.key().toStdString()
                               << " has no constant in PageWire.h";
        }
    }
}

// The bridge reads each code the module sends as the kind the module meant by it,
// and a code the module never sends as none.
TEST(PageWire, EachKindCodeOfThePageModuleReadsAsItsKind)
{
    const std::vector<std::pair<const char*, NodeKind>> kinds = {
        {"document", NodeKind::Document}, {"collection", NodeKind::Collection},
        {"form", NodeKind::Form},         {"element", NodeKind::Element},
        {"input", NodeKind::Input},       {"select", NodeKind::Select},
        {"textarea", NodeKind::TextArea}, {"body", NodeKind::Body},
        {"option", NodeKind::Option},     {"button", NodeKind::Button},
    };
    const QJsonObject codes = PageWire().value(QLatin1StringView("kind")).toObject();
    ASSERT_EQ(codes.size(), static_cast<qsizetype>(kinds.size()));
    int highest = -1;
    for (const auto& [name, kind] : kinds) {
        const int code = codes.value(QLatin1StringView(name)).toInt(-1);
        highest = std::max(highest, code);
        EXPECT_EQ(browser::PageBridge::kindFromCode(code), std::optional(kind)) << name << " (code " << code << ')';
    }
    for (const int code : {-1, highest + 1}) EXPECT_EQ(browser::PageBridge::kindFromCode(code), std::nullopt) << code;
}

}  // namespace
}  // namespace navorin::test
