// The bridge answers only on the thread that made it: a call from another thread
// ends the program at once with a line naming the call, and the same call from
// the owner fails as it always would. No engine runs.
#include "browser/webengine/Messages.h"
#include "browser/webengine/PageBridge.h"
#include "browser/webengine/ThreadCheck.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

namespace navorin::test {
namespace {

using browser::kName;
using browser::kNodeBody;
using browser::kNodeDocument;
using browser::kNodeForms;
using browser::kTag;
using browser::kThreadChecked;
using browser::NodeHandle;
using browser::NodeKind;
using browser::PageBridge;
using browser::Result;
namespace messages = browser::messages;

// Drops the value and keeps the failure, so that calls with different result types fit the one
// signature in EntryPoint. A success becomes an empty Result.
template <typename T>
Result<> StatusOf(Result<T> result)
{
    if (result.ok()) return {};
    return std::move(result).failure();
}

// The name serves as the test's suffix and as part of the expected abort message, so it must be
// the exact name of the PageBridge method.
struct EntryPoint {
    std::string name;
    std::function<Result<>(PageBridge&)> call;
};

// Names the entry point in a failure's message.
void PrintTo(const EntryPoint& entry, std::ostream* out) { *out << entry.name; }

// Takes the generation at the moment of the call, after the bridge was detached, so the handle
// carries the bridge's current generation and not an earlier one.
NodeHandle Node(const PageBridge& bridge, int id, NodeKind kind) { return {bridge.generation(), id, kind}; }

EntryPoint Check()
{
    return {"check", [](PageBridge& b) {
                const NodeHandle document = Node(b, kNodeDocument, NodeKind::Document);
                return b.check(&document);
            }};
}

EntryPoint Call()
{
    return {"call", [](PageBridge& b) {
                const NodeHandle document = Node(b, kNodeDocument, NodeKind::Document);
                return StatusOf(b.call(&document, QJsonObject{{QStringLiteral("op"), QStringLiteral("save")}}, false));
            }};
}

EntryPoint CallPrebuilt()
{
    return {"callPrebuilt", [](PageBridge& b) {
                const NodeHandle document = Node(b, kNodeDocument, NodeKind::Document);
                return StatusOf(b.callPrebuilt(&document, QStringLiteral("0"), true));
            }};
}

EntryPoint Facts()
{
    return {"facts", [](PageBridge& b) { return StatusOf(b.facts(Node(b, kNodeBody, NodeKind::Body), kTag)); }};
}

EntryPoint Members()
{
    return {"members",
            [](PageBridge& b) { return StatusOf(b.members(Node(b, kNodeForms, NodeKind::Collection), kName)); }};
}

// No page holds a form called "login" here; the owner's test still expects the destroyed failure,
// not a search that found nothing.
EntryPoint Find()
{
    return {"find", [](PageBridge& b) {
                return StatusOf(b.find(Node(b, kNodeForms, NodeKind::Collection), QStringLiteral("login"), 0));
            }};
}

// The status comes from the check(nullptr) that follows. On another thread the abort must already
// come from invalidateCaches, as the expected message names that call.
EntryPoint InvalidateCaches()
{
    return {"invalidateCaches", [](PageBridge& b) {
                b.invalidateCaches();
                return b.check(nullptr);
            }};
}

class BoundaryThread : public testing::TestWithParam<EntryPoint> {
protected:
    // The bridge a backend leaves behind once destroyed: every call on it fails.
    std::shared_ptr<PageBridge> DestroyedBridge() const
    {
        auto bridge = std::make_shared<PageBridge>(QStringLiteral("token"));
        bridge->detach();
        return bridge;
    }
};

// Shows that each call is well formed and returns an ordinary failure on the owner's thread, so
// the abort in the next test can be put down to the thread alone.
TEST_P(BoundaryThread, ACallFromTheOwnerThreadFailsAsUsual)
{
    const auto bridge = DestroyedBridge();
    const Result<> result = GetParam().call(*bridge);
    EXPECT_EQ(result.status(), com::RPC_E_DISCONNECTED);
    EXPECT_EQ(result.description(), QString::fromUtf16(messages::kDestroyed));
}

TEST_P(BoundaryThread, ACallFromAnotherThreadAbortsNamingTheCall)
{
    // With the check compiled out the call would simply return, and the death test would fail for
    // want of a death.
    if (!kThreadChecked) GTEST_SKIP() << "the thread check is compiled out (NAVORIN_CHECK_THREAD is not 1)";
    // This style runs the test binary anew for the child instead of only forking, which suits a
    // statement that starts a thread. The child repeats the test from its beginning and so makes
    // its own bridge.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto bridge = DestroyedBridge();
    const auto fromOtherThread = [&] {
        std::thread other([&] { static_cast<void>(GetParam().call(*bridge)); });
        // Waits for the call to finish; destroying a thread that is still joinable would end the
        // program as well, but without the expected line.
        other.join();
    };
    // The anchors and the final newline hold the message to its full line; for find it must begin
    // "navorin: PageBridge::find was called from another thread".
    EXPECT_DEATH(fromOtherThread(), "^navorin: PageBridge::" + GetParam().name +
                                        " was called from another thread; the browser control takes calls only "
                                        "on the thread that made it\\.\n$");
}

// An entry point is tested only when it is listed here, so a new one needs both its function above
// and a place in this list.
INSTANTIATE_TEST_SUITE_P(BridgeEntryPoints, BoundaryThread,
                         testing::Values(Check(), Call(), CallPrebuilt(), Facts(), Members(), Find(),
                                         InvalidateCaches()),
                         [](const testing::TestParamInfo<EntryPoint>& entry) { return entry.param.name; });

}  // namespace
}  // namespace navorin::test
