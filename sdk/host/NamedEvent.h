// Auto-reset events with optional names, kept in a process-wide registry: opening a name that
// is already in use returns the same event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace host {

class NamedEvent {
public:
    explicit NamedEvent(std::string name) : name_(std::move(name)) {}

    // Creates an event, or opens the live one of the same name. An empty name is a private event.
    static std::shared_ptr<NamedEvent> open(const std::string& name);
    // Number of live named events (for diagnostics and tests).
    static std::size_t registeredCount();

    // Signals the event: one waiter is released, or the next wait returns at once.
    void set();
    void reset();
    // Waits until signalled or the time-out passes; a successful wait resets the event.
    bool wait(std::chrono::milliseconds timeout);

    const std::string& name() const { return name_; }

private:
    const std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace host
