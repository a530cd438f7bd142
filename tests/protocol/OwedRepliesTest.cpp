// Matching answers to requests on a link whose answers carry only their command: an answer
// settles the request owed for its command and nothing else.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platforms/OwedReplies.h"

namespace {

using std::chrono::milliseconds;
using Clock = OwedReplies::Clock;

enum class Kind { Send, Resend, Answer };

struct Step {
    Kind kind;
    uint8_t command;
    int atMs;                                    // when, from the start
    std::optional<OwedReplies::Ticket> ticket;  // an answer: the request it settles; a re-send: the request
};

struct LedgerCase {
    const char* what;
    std::vector<Step> steps;
    std::size_t owedAfter;
};

}  // namespace

TEST(OwedRepliesTest, AnAnswerSettlesOnlyTheRequestOfItsCommand) {
    const LedgerCase cases[] = {
        {"in order",
         {{Kind::Send, 9, 0, {}}, {Kind::Answer, 9, 10, 1}, {Kind::Send, 9, 20, {}}, {Kind::Answer, 9, 30, 2}},
         0},
        {"an answer nobody asked for", {{Kind::Send, 9, 0, {}}, {Kind::Answer, 5, 10, std::nullopt}}, 1},
        // A camera late for one command and prompt for another: the prompt answer leaves the late
        // request owed, and its answer settles it when it comes.
        {"another command's answer first",
         {{Kind::Send, 5, 0, {}}, {Kind::Send, 9, 10, {}}, {Kind::Answer, 9, 20, 2}, {Kind::Answer, 5, 400, 1}},
         0},
        // The answers to a get and its re-send are both the get's.
        {"a re-send",
         {{Kind::Send, 7, 0, {}}, {Kind::Resend, 7, 100, 1}, {Kind::Answer, 7, 150, 1}, {Kind::Answer, 7, 250, 1},
          {Kind::Answer, 7, 260, std::nullopt}},
         0},
        // One of the two answers was dropped: the other stays owed until the late limit.
        {"a re-sent request with an answer dropped",
         {{Kind::Send, 7, 0, {}}, {Kind::Resend, 7, 100, 1}, {Kind::Answer, 7, 102, 1}},
         1},
        {"the late limit counts from the last sending",
         {{Kind::Send, 7, 0, {}}, {Kind::Resend, 7, 1900, 1}, {Kind::Answer, 7, 3000, 1}},
         1},
        {"a request older than the late limit",
         {{Kind::Send, 9, 0, {}}, {Kind::Answer, 9, 2100, std::nullopt}},
         0},
        // A request sent while one of its command is owed replaces it.
        {"a request of a command still owed",
         {{Kind::Send, 9, 0, {}}, {Kind::Send, 9, 10, {}}, {Kind::Answer, 9, 20, 2}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwedReplies owed(milliseconds(2000));
        const auto start = Clock::now();
        for (const auto& s : c.steps) {
            const auto at = start + milliseconds(s.atMs);
            switch (s.kind) {
                case Kind::Send:
                    owed.Sent(s.command, at);
                    break;
                case Kind::Resend:
                    owed.Resent(*s.ticket, at);
                    break;
                case Kind::Answer:
                    EXPECT_EQ(owed.Answered(s.command, at), s.ticket) << "answer at " << s.atMs;
                    break;
            }
        }
        EXPECT_EQ(owed.Owed(), c.owedAfter);
    }
}

TEST(OwedRepliesTest, ARequestIsOwedUntilTheLateLimitAfterItsLastSending) {
    OwedReplies owed(milliseconds(2000));
    const auto start = Clock::now();
    EXPECT_EQ(owed.OwedUntil(7, start), std::nullopt);
    const auto ticket = owed.Sent(7, start);
    EXPECT_EQ(owed.OwedUntil(7, start), start + milliseconds(2000));
    EXPECT_EQ(owed.OwedUntil(8, start), std::nullopt);  // another command is free to go
    owed.Resent(ticket, start + milliseconds(100));
    EXPECT_EQ(owed.OwedUntil(7, start + milliseconds(2050)), start + milliseconds(2100));
    EXPECT_EQ(owed.OwedUntil(7, start + milliseconds(2101)), std::nullopt);
    EXPECT_EQ(owed.Owed(), 0u);
}

TEST(OwedRepliesTest, TheOldestRequestGoesWhenTheLedgerIsFull) {
    OwedReplies owed(milliseconds(2000));
    const auto now = Clock::now();
    const auto first = owed.Sent(0, now);
    for (std::size_t i = 1; i < OwedReplies::kCapacity; ++i) owed.Sent(uint8_t(i), now);
    EXPECT_EQ(owed.Owed(), OwedReplies::kCapacity);
    owed.Sent(uint8_t(OwedReplies::kCapacity), now);
    EXPECT_EQ(owed.Owed(), OwedReplies::kCapacity);
    EXPECT_EQ(owed.Answered(0, now), std::nullopt);
    EXPECT_EQ(owed.Answered(uint8_t(OwedReplies::kCapacity), now), first + OwedReplies::kCapacity);
    owed.Clear();
    EXPECT_EQ(owed.Owed(), 0u);
    EXPECT_EQ(owed.Answered(1, now), std::nullopt);
}
