// Matching answers to requests on a link that answers in order without request numbers.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platforms/OwedReplies.h"

namespace {

using std::chrono::milliseconds;
using Clock = OwedReplies::Clock;

struct Step {
    bool send;                          // a request (true) or an answer (false)
    uint8_t command;
    int atMs;                           // when, from the start
    std::optional<OwedReplies::Ticket> answers;  // for an answer: the request it answers
};

struct LedgerCase {
    const char* what;
    std::vector<Step> steps;
    std::size_t owedAfter;
};

}  // namespace

TEST(OwedRepliesTest, AnswersMatchTheirOwnRequests) {
    const LedgerCase cases[] = {
        {"in order", {{true, 9, 0, {}}, {false, 9, 10, 1}, {true, 9, 20, {}}, {false, 9, 30, 2}}, 0},
        // A get and its re-send: the first answer is the get's, the second owed to it is late.
        {"a re-send answered late",
         {{true, 7, 0, {}}, {true, 7, 100, {}}, {false, 7, 150, 1}, {true, 7, 160, {}}, {false, 7, 250, 2},
          {false, 7, 300, 3}},
         0},
        {"an answer nobody asked for", {{true, 9, 0, {}}, {false, 5, 10, std::nullopt}}, 1},
        // A later request's answer shows that the earlier one will not be answered.
        {"a request the device dropped", {{true, 5, 0, {}}, {true, 9, 10, {}}, {false, 9, 20, 2}}, 0},
        {"a request older than the late limit",
         {{true, 9, 0, {}}, {true, 9, 3000, {}}, {false, 9, 3010, 2}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwedReplies owed(milliseconds(2000));
        const auto start = Clock::now();
        for (const auto& s : c.steps) {
            const auto at = start + milliseconds(s.atMs);
            if (s.send) {
                owed.Sent(s.command, at);
            } else {
                EXPECT_EQ(owed.Answered(s.command, at), s.answers) << "answer at " << s.atMs;
            }
        }
        EXPECT_EQ(owed.Owed(), c.owedAfter);
    }
}

TEST(OwedRepliesTest, TheOldestRequestGoesWhenTheLedgerIsFull) {
    OwedReplies owed(milliseconds(2000));
    const auto now = Clock::now();
    const auto first = owed.Sent(1, now);
    for (std::size_t i = 1; i < OwedReplies::kCapacity; ++i) owed.Sent(2, now);
    EXPECT_EQ(owed.Owed(), OwedReplies::kCapacity);
    owed.Sent(3, now);
    EXPECT_EQ(owed.Owed(), OwedReplies::kCapacity);
    EXPECT_EQ(owed.Answered(1, now), std::nullopt);
    EXPECT_EQ(owed.Answered(3, now), first + OwedReplies::kCapacity);
    EXPECT_EQ(owed.Owed(), 0u);
    owed.Sent(4, now);
    owed.Clear();
    EXPECT_EQ(owed.Answered(4, now), std::nullopt);
}
