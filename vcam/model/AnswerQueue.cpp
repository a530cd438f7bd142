/*
 * Holds a camera's answers until they fall due, applying the answer faults as each one is added.
 * Add checks drop, doubling, swap and late in that order. It then files the answer in inOrder_,
 * whole or a byte per piece, or whole in the time-sorted late_; a swapped answer waits in swapped_
 * and goes out right behind the next one added. SendDue writes from the fronts of both queues,
 * admitting a late answer only while midAnswer_ shows no split answer half sent, and NextDue gives
 * the time SendDue would next act.
 */
#include "AnswerQueue.h"

#include <algorithm>

namespace vcam {

// Decrements unless already zero, so only the call taking the counter from 1 to 0 hits: set to 3,
// the third call returns true and later calls miss.
bool AnswerQueue::countDown(std::atomic<uint32_t>& nth) {
    uint32_t n = nth.load();
    while (n > 0 && !nth.compare_exchange_weak(n, n - 1)) {
    }
    return n == 1;
}

void AnswerQueue::queue(std::deque<Piece>& to, Bytes bytes, Clock::time_point when, std::chrono::milliseconds gap) {
    if (gap.count() == 0 || bytes.size() < 2) {
        to.push_back({when, std::move(bytes), true});
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i)
        to.push_back({when + gap * long(i), Bytes{bytes[i]}, i + 1 == bytes.size()});
}

void AnswerQueue::Add(uint8_t group, Bytes bytes, Clock::time_point when, AnswerFaults& faults,
                      std::chrono::milliseconds gap) {
    const int drop = faults.dropCommand.load();
    // Short-circuit: the drop counter counts only answers of the chosen group, and a dropped
    // answer never moves the swap counter.
    if ((drop == AnswerFaults::kAnyCommand || drop == group) && countDown(faults.dropNth)) {
        // An answer held back to follow this one goes in its place.
        if (swapped_) queue(inOrder_, std::move(swapped_->bytes), when, swapped_->gap);
        swapped_.reset();
        return;
    }
    if (faults.answerTwice.load()) {
        const std::size_t once = bytes.size();
        bytes.resize(2 * once);
        std::copy_n(bytes.begin(), once, bytes.begin() + long(once));
    }
    if (countDown(faults.swapNth)) {
        swapped_ = Held{std::move(bytes), gap};
        return;
    }
    if (faults.lateCommand.load() == group) {
        // A late answer goes whole, after the answers due no later than it.
        const auto due = when + std::chrono::milliseconds(faults.lateCommandMs.load());
        const auto at = std::upper_bound(late_.begin(), late_.end(), due,
                                         [](Clock::time_point t, const Piece& p) { return t < p.when; });
        // upper_bound places it after every late answer due at or before it, so equal times keep
        // arrival order; a held answer follows at the same time, whole.
        const auto next = late_.insert(at, {due, std::move(bytes), true}) + 1;
        if (swapped_) late_.insert(next, {due, std::move(swapped_->bytes), true});
    } else {
        queue(inOrder_, std::move(bytes), when, gap);
        if (swapped_) queue(inOrder_, std::move(swapped_->bytes), inOrder_.back().when, swapped_->gap);
    }
    swapped_.reset();
}

void AnswerQueue::AddPlain(Bytes bytes, Clock::time_point when) {
    inOrder_.push_back({when, std::move(bytes), true});
}

bool AnswerQueue::SendDue(Clock::time_point now, const Write& write) {
    for (;;) {
        const bool lateDue = !midAnswer_ && !late_.empty() && late_.front().when <= now;
        const bool orderDue = !inOrder_.empty() && inOrder_.front().when <= now;
        if (lateDue && (!orderDue || late_.front().when <= inOrder_.front().when)) {
            if (!write(late_.front().bytes)) return false;
            late_.pop_front();
        } else if (orderDue) {
            if (!write(inOrder_.front().bytes)) return false;
            midAnswer_ = !inOrder_.front().ends;
            inOrder_.pop_front();
        } else {
            return true;
        }
    }
}

std::optional<AnswerQueue::Clock::time_point> AnswerQueue::NextDue() const {
    std::optional<Clock::time_point> next;
    if (!inOrder_.empty()) next = inOrder_.front().when;
    // A late answer waits while an answer is half sent.
    if (!midAnswer_ && !late_.empty() && (!next || late_.front().when < *next)) next = late_.front().when;
    return next;
}

void AnswerQueue::Clear() {
    inOrder_.clear();
    late_.clear();
    swapped_.reset();
    midAnswer_ = false;
}

}  // namespace vcam
