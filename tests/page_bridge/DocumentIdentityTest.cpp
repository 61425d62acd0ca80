// Which document the bridge takes the page to show, from what the page and the
// backend tell it; no engine runs.
#include "browser/webengine/PageBridge.h"

#include <gtest/gtest.h>

namespace navorin::test {
namespace {

using browser::kNodeBody;
using browser::NodeHandle;
using browser::NodeKind;
using browser::PageBridge;

bool Current(const PageBridge& bridge, const NodeHandle& node) { return bridge.check(&node).ok(); }

TEST(DocumentIdentity, ALoadWhoseDocumentNamedItselfTooLateKeepsWhatWasHandedOutAfterIt)
{
    PageBridge bridge(QStringLiteral("token"));
    EXPECT_TRUE(bridge.documentAnnounced(QStringLiteral("first")));
    const NodeHandle first{bridge.generation(), kNodeBody, NodeKind::Body};

    // The next load ended before its document announced itself.
    bridge.documentUnknown();
    EXPECT_FALSE(Current(bridge, first));
    const NodeHandle second{bridge.generation(), kNodeBody, NodeKind::Body};

    // Its late announcement names the document shown: what was handed out for it
    // stays good.
    EXPECT_TRUE(bridge.documentAnnounced(QStringLiteral("second")));
    EXPECT_TRUE(Current(bridge, second));
    EXPECT_FALSE(bridge.documentAnnounced(QStringLiteral("second")));
}

TEST(DocumentIdentity, AnotherDocumentMakesEverythingBeforeItStale)
{
    PageBridge bridge(QStringLiteral("token"));
    bridge.documentAnnounced(QStringLiteral("first"));
    const NodeHandle first{bridge.generation(), kNodeBody, NodeKind::Body};
    EXPECT_TRUE(bridge.documentAnnounced(QStringLiteral("second")));
    EXPECT_FALSE(Current(bridge, first));
    const NodeHandle second{bridge.generation(), kNodeBody, NodeKind::Body};
    EXPECT_TRUE(Current(bridge, second));
}

}  // namespace
}  // namespace navorin::test
