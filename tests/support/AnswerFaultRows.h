// The camera behaviours both command roads (network, HID) are run against: answers late for one
// command and prompt for another, every answer twice, one answer dropped (of the road's other
// command, the heartbeat on the network, or of a get), answers out of order. Each road reads one
// command it checks (the get) beside its other command, and keeps a log of its gets from which
// the figures come: values of another request returned with status 0, failed gets, and how long
// the road took to be right again.
#pragma once

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "model/AnswerQueue.h"

struct AnswerFaultRow {
    const char* name;  // an identifier: the test's name
    // Switches the fault on: get, the command whose values are checked; other, the road's other
    // command.
    void (*start)(vcam::AnswerFaults& faults, int get, int other);
    // The fault lasts until it is mended; else it is over once it happened.
    bool lasting;
    // The application reads values while the fault is on; else it only streams, as an
    // application that reads frames does.
    bool getsDuring;
    int windowMs;  // how long the fault is watched before it is mended
};

inline void mendAnswers(vcam::AnswerFaults& f) {
    f.dropCommand = vcam::AnswerFaults::kAnyCommand;
    f.dropNth = 0;
    f.answerTwice = false;
    f.lateCommand = vcam::AnswerFaults::kNoCommand;
    f.lateCommandMs = 0;
    f.swapNth = 0;
}

// Later than the network's 300 ms reply time-out, and than the HID transport's first re-send.
constexpr uint32_t kLateAnswerMs = 400;

inline const std::vector<AnswerFaultRow>& answerFaultRows() {
    static const std::vector<AnswerFaultRow> rows = {
        {"LateForOneCommandPromptForTheOther",
         [](vcam::AnswerFaults& f, int get, int) {
             f.lateCommandMs = kLateAnswerMs;
             f.lateCommand = get;
         },
         true, true, 2000},
        {"EveryAnswerTwice", [](vcam::AnswerFaults& f, int, int) { f.answerTwice = true; }, true, true, 2000},
        // Long enough for five heartbeats to be missed.
        {"OneAnswerOfTheOtherCommandDropped",
         [](vcam::AnswerFaults& f, int, int other) {
             f.dropCommand = other;
             f.dropNth = 1;
         },
         false, false, 5000},
        {"OneAnswerToAGetDropped",
         [](vcam::AnswerFaults& f, int get, int) {
             f.dropCommand = get;
             f.dropNth = 1;
         },
         false, true, 3000},
        {"AnswersOutOfOrder", [](vcam::AnswerFaults& f, int, int) { f.swapNth = 1; }, false, true, 3000},
    };
    return rows;
}

// The gets of one row, as the application saw them.
class GetLog {
public:
    using Clock = std::chrono::steady_clock;
    // Right gets in a row that show the road has recovered.
    static constexpr int kSettled = 5;

    // One get: whether it returned 0, and whether its value was its own request's.
    void Add(bool ok, bool own) {
        gets_.push_back({Clock::now(), ok, own});
        if (ok && !own) ++stale_;
        if (!ok) ++failed_;
    }
    int Stale() const { return stale_; }
    int Failed() const { return failed_; }
    bool Settled() const {
        if (gets_.size() < std::size_t(kSettled)) return false;
        for (std::size_t i = gets_.size() - kSettled; i < gets_.size(); ++i)
            if (!gets_[i].ok || !gets_[i].own) return false;
        return true;
    }
    // Seconds from since to the first get of the last unbroken run of right gets (negative: the
    // gets never settled).
    double SecondsToRecover(Clock::time_point since) const {
        if (!Settled()) return -1;
        std::size_t first = gets_.size();
        while (first > 0 && gets_[first - 1].ok && gets_[first - 1].own) --first;
        const auto at = gets_[first].at;
        return at <= since ? 0.0 : std::chrono::duration<double>(at - since).count();
    }
    std::string Figures(const char* road, const char* row, Clock::time_point since, const char* state) const {
        char line[256];
        std::snprintf(line, sizeof line, "[figures] %s %s: stale %d, failed %d of %zu, recovered in %.2f s, %s",
                      road, row, stale_, failed_, gets_.size(), SecondsToRecover(since), state);
        return line;
    }

private:
    struct Get {
        Clock::time_point at;
        bool ok;
        bool own;
    };
    std::vector<Get> gets_;
    int stale_ = 0;
    int failed_ = 0;
};

// A row is shown by its name in test output.
inline void PrintTo(const AnswerFaultRow& row, std::ostream* out) {
    *out << row.name;
}
