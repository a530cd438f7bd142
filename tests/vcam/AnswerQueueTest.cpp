// When a camera's answers go out under each answer fault: the order and the copies a host sees.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/AnswerQueue.h"

namespace {

using std::chrono::milliseconds;
using Clock = vcam::AnswerQueue::Clock;

// One answer: its command group and a byte that names it, added at a time.
struct Answer {
    // The group is what dropCommand and lateCommand are matched against.
    uint8_t group;
    uint8_t name;
    // Milliseconds after the test's start at which the answer is added and due answers are sent.
    int atMs;
};

// What a queue writes, in one run of bytes.
struct Sink {
    // Every byte written, in order, over all calls of the Write function.
    std::vector<uint8_t> sent;
    vcam::AnswerQueue::Write write() {
        // The lambda captures this, so the Sink must outlive the call it is passed to; it reports
        // every write as done.
        return [this](const vcam::AnswerQueue::Bytes& b) {
            sent.insert(sent.end(), b.begin(), b.end());
            return true;
        };
    }
};

struct QueueCase {
    const char* what;
    std::function<void(vcam::AnswerFaults&)> faults;
    std::vector<Answer> answers;
    // The bytes written by the time the answers' last time has passed (and by 1 s later).
    std::vector<uint8_t> soon;
    std::vector<uint8_t> later;
};

}  // namespace

// Each case adds its answers at their own times and sends whatever is due right after each Add,
// then sends again at 1000 ms so that late answers go out; after that, nothing may be left queued.
TEST(AnswerQueueTest, EachFaultChangesOnlyWhatItSays) {
    const QueueCase cases[] = {
        {"no fault: in order", [](vcam::AnswerFaults&) {}, {{2, 'a', 0}, {28, 'b', 1}, {2, 'c', 2}}, {'a', 'b', 'c'}, {}},
        {"the second answer dropped", [](vcam::AnswerFaults& f) { f.dropNth = 2; },
         {{2, 'a', 0}, {28, 'b', 1}, {2, 'c', 2}}, {'a', 'c'}, {}},
        {"the first heartbeat answer dropped",
         [](vcam::AnswerFaults& f) {
             // With dropCommand set, dropNth counts only answers of group 28, so the first
             // heartbeat b is dropped, not the first answer a.
             f.dropCommand = 28;
             f.dropNth = 1;
         },
         {{2, 'a', 0}, {28, 'b', 1}, {28, 'c', 2}}, {'a', 'c'}, {}},
        {"every answer twice", [](vcam::AnswerFaults& f) { f.answerTwice = true; }, {{2, 'a', 0}, {9, 'b', 1}},
         {'a', 'a', 'b', 'b'}, {}},
        {"late for one command, prompt for the others",
         [](vcam::AnswerFaults& f) {
             // Group 2 answers wait 500 ms, so a and c miss the check after 3 ms and come out, in
             // order, at the 1000 ms send; group 28 answers go at once.
             f.lateCommand = 2;
             f.lateCommandMs = 500;
         },
         {{2, 'a', 0}, {28, 'b', 1}, {2, 'c', 2}, {28, 'd', 3}}, {'b', 'd'}, {'a', 'c'}},
        {"the first answer after the second", [](vcam::AnswerFaults& f) { f.swapNth = 1; },
         {{2, 'a', 0}, {28, 'b', 1}, {2, 'c', 2}}, {'b', 'a', 'c'}, {}},
        {"a held answer takes the place of a dropped one",
         [](vcam::AnswerFaults& f) {
             // Answer 1 would be held back until after answer 2, but answer 2 is dropped, so a
             // goes out in its own place before c.
             f.swapNth = 1;
             f.dropNth = 2;
         },
         {{2, 'a', 0}, {28, 'b', 1}, {2, 'c', 2}}, {'a', 'c'}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vcam::AnswerFaults faults;
        c.faults(faults);
        vcam::AnswerQueue queue;
        Sink sink;
        // All later times are offsets from one real start, so the test never sleeps.
        const auto start = Clock::now();
        for (const auto& a : c.answers) {
            const auto at = start + milliseconds(a.atMs);
            queue.Add(a.group, {a.name}, at, faults);
            // Only answers due at this time go out, which is why late ones remain for the final
            // send.
            ASSERT_TRUE(queue.SendDue(at, sink.write()));
        }
        EXPECT_EQ(sink.sent, c.soon);
        sink.sent.clear();
        ASSERT_TRUE(queue.SendDue(start + milliseconds(1000), sink.write()));
        EXPECT_EQ(sink.sent, c.later);
        // An empty NextDue shows that no answer or held copy is left.
        EXPECT_FALSE(queue.NextDue().has_value());
    }
}

// At 15 ms only x is out and the next byte is due at 20 ms; the late L, due at 10 ms, comes only
// after z, so it never splits the trickled answer.
TEST(AnswerQueueTest, ALateAnswerWaitsUntilATrickledAnswerIsWhole) {
    vcam::AnswerFaults faults;
    faults.lateCommand = 2;
    faults.lateCommandMs = 10;
    vcam::AnswerQueue queue;
    Sink sink;
    const auto start = Clock::now();
    queue.Add(2, {'L'}, start, faults);
    // Sends x at once, y at 20 ms and z at 40 ms.
    queue.Add(9, {'x', 'y', 'z'}, start, faults, milliseconds(20));  // a byte every 20 ms
    ASSERT_TRUE(queue.SendDue(start + milliseconds(15), sink.write()));
    EXPECT_EQ(sink.sent, (std::vector<uint8_t>{'x'}));
    EXPECT_EQ(queue.NextDue(), start + milliseconds(20));
    ASSERT_TRUE(queue.SendDue(start + milliseconds(100), sink.write()));
    EXPECT_EQ(sink.sent, (std::vector<uint8_t>{'x', 'y', 'z', 'L'}));
}
