/*
 * Checks the single process-wide hook that ProcessMessages calls. Setting a hook returns the one
 * it replaces, which lets the fixture clear it before a test and restore it afterwards, and an
 * empty function removes it.
 */
#include <navorin/classlib/Application.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace navorin::test {
namespace {

using classlib::ProcessMessages;
using classlib::ProcessMessagesHook;
using classlib::SetProcessMessagesHook;

// Leaves no hook installed during a test and puts back whatever was there.
class ProcessMessagesTest : public testing::Test {
protected:
    void SetUp() override { saved_ = SetProcessMessagesHook({}); }
    void TearDown() override { SetProcessMessagesHook(std::move(saved_)); }

private:
    ProcessMessagesHook saved_;
};

TEST_F(ProcessMessagesTest, WithoutHookDoesNothing)
{
    EXPECT_FALSE(classlib::HasProcessMessagesHook());
    EXPECT_NO_THROW(ProcessMessages());
}

TEST_F(ProcessMessagesTest, CallsTheInstalledHookEachTime)
{
    int calls = 0;
    // The hook refers to a local of this test, so it must not be called once the body has ended;
    // TearDown replaces it without a call.
    SetProcessMessagesHook([&] { ++calls; });
    EXPECT_TRUE(classlib::HasProcessMessagesHook());
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(calls, 2);
}

TEST_F(ProcessMessagesTest, SetReturnsTheReplacedHook)
{
    int first = 0;
    int second = 0;
    // Empty, because SetUp cleared the hook.
    EXPECT_FALSE(SetProcessMessagesHook([&] { ++first; }));
    ProcessMessagesHook old = SetProcessMessagesHook([&] { ++second; });
    ASSERT_TRUE(old);
    ProcessMessages();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // A replaced hook is handed back whole and can still be called, although ProcessMessages no
    // longer reaches it.
    old();
    EXPECT_EQ(first, 1);

    ProcessMessagesHook removed = SetProcessMessagesHook({});
    EXPECT_FALSE(classlib::HasProcessMessagesHook());
    ProcessMessages();
    EXPECT_EQ(second, 1);
    ASSERT_TRUE(removed);
    removed();
    EXPECT_EQ(second, 2);
}

TEST_F(ProcessMessagesTest, HookMayReplaceItselfWhileRunning)
{
    // Handlers run inside the pump, and one of them may install another pump.
    std::string seen;
    const std::string tag(64, 'h');  // large enough to live outside the function object
    SetProcessMessagesHook([&seen, tag] {
        SetProcessMessagesHook([&seen] { seen += "second;"; });
        // Reads the captured tag after the hook was replaced, so ProcessMessages has to keep the
        // running function alive until it returns. The first call adds "h;" and the second,
        // through the new hook, adds "second;".
        seen += tag.substr(0, 1) + ";";
    });
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(seen, "h;second;");
}

}  // namespace
}  // namespace navorin::test
