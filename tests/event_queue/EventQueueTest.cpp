// The event queue on its own: a case posts acts that write a letter each, with
// handlers allowed to run or held (as inside the engine's callback), and says
// what has run when its calls return and what has run once the event loop has
// had its turn.

#include "browser/webengine/EventQueue.h"
#include "tests/support/Wait.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace navorin::test {
namespace {

using browser::EventQueue;

struct Fixture {
    QObject context;
    bool allowed = true;
    std::string log;
    std::unique_ptr<EventQueue> queue = std::make_unique<EventQueue>([this] { return allowed; });

    EventQueue::Act write(char letter)
    {
        return [this, letter] { log += letter; };
    }
    // Handlers are held for a while, as while the engine's callback shows a dialog;
    // a poll of the queue comes every 10 ms meanwhile.
    void holdFor(std::chrono::milliseconds time)
    {
        allowed = false;
        QTimer::singleShot(time, &context, [this] { allowed = true; });
    }
};

struct QueueCase {
    const char* name;
    std::function<void(Fixture&)> run;
    std::string whenReturned;  // what has run when run() returns
    std::string inTheEnd;      // and once the event loop has run the held acts
};

std::string CaseName(const ::testing::TestParamInfo<QueueCase>& param) { return param.param.name; }

const QueueCase kCases[] = {
    {"PostedActsWaitForAFlushThenRunInOrder",
     [](Fixture& f) {
         f.queue->post(f.write('a'));
         f.queue->post(f.write('b'));
         EXPECT_EQ(f.log, "");
         f.queue->flush();
     },
     "ab", "ab"},
    {"AnUnflushedActNeverRunsByItself", [](Fixture& f) { f.queue->post(f.write('a')); }, "", ""},
    {"PostOrRunRunsAtOnceWhenNothingWaits", [](Fixture& f) { f.queue->postOrRun(f.write('s')); }, "s", "s"},
    {"PostOrRunRunsAtOnceEvenWhileHandlersAreHeld",
     [](Fixture& f) {
         f.allowed = false;
         f.queue->postOrRun(f.write('s'));
     },
     "s", "s"},
    {"PostOrRunWaitsBehindTheActsBeforeIt",
     [](Fixture& f) {
         f.queue->post(f.write('a'));
         f.queue->postOrRun(f.write('s'));
         f.queue->post(f.write('b'));
         f.queue->flush();
     },
     "asb", "asb"},
    {"AFlushWhileHeldRunsOnceTheyMayRun",
     [](Fixture& f) {
         f.holdFor(std::chrono::milliseconds(30));
         f.queue->post(f.write('a'));
         f.queue->flush();
         f.queue->post(f.write('b'));
         f.queue->flush();
     },
     "", "ab"},
    {"AnActThatHoldsTheRestLeavesThemForLater",
     [](Fixture& f) {
         f.queue->post([&f] {
             f.log += 'a';
             f.holdFor(std::chrono::milliseconds(30));
         });
         f.queue->post(f.write('b'));
         f.queue->post(f.write('c'));
         f.queue->flush();
     },
     "a", "abc"},
    // A handler that waits for a page runs the event loop inside its event: what
    // was queued meanwhile runs in there, in order, and nothing runs twice.
    {"AFlushInsideAnActRunsWhatWaitsInOrder",
     [](Fixture& f) {
         f.queue->post([&f] {
             f.log += 'a';
             f.queue->post(f.write('c'));
             f.queue->flush();
             f.log += 'A';
         });
         f.queue->post(f.write('b'));
         f.queue->flush();
     },
     "abcA", "abcA"},
    {"AnActThatDestroysTheQueueEndsTheRun",
     [](Fixture& f) {
         f.queue->post(f.write('a'));
         f.queue->post([&f] {
             f.log += 'x';
             f.queue.reset();
         });
         f.queue->post(f.write('b'));
         f.queue->flush();
     },
     "ax", "ax"},
    {"ADestroyedQueueRunsNothingItHeld",
     [](Fixture& f) {
         f.allowed = false;
         f.queue->post(f.write('a'));
         f.queue->flush();
         f.queue.reset();
         f.allowed = true;
     },
     "", ""},
};

class EventQueueRun : public ::testing::TestWithParam<QueueCase> {};

TEST_P(EventQueueRun, RunsItsActsWhereAndWhenAHandlerMay)
{
    const QueueCase& c = GetParam();
    Fixture f;
    c.run(f);
    EXPECT_EQ(f.log, c.whenReturned) << "when its calls returned";
    if (c.inTheEnd != c.whenReturned) {
        EXPECT_TRUE(PumpUntil([&] { return f.log.size() >= c.inTheEnd.size(); }, 5s));
    }
    // Long enough for a held act to come round a few times, were one left.
    Pump(100ms);
    EXPECT_EQ(f.log, c.inTheEnd) << "once the event loop had run";
    // What was flushed has all run.
    if (f.queue && !c.inTheEnd.empty()) {
        EXPECT_TRUE(f.queue->empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EventQueueRun, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace navorin::test
