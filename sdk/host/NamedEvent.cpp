/*
 * Keeps a process-wide map from each name to a weak pointer, so open returns the live event of
 * that name or creates a new one. The new event's deleter erases its map entry. set, reset and
 * wait implement an auto-reset flag guarded by each event's own mutex.
 */
#include "NamedEvent.h"

#include <map>

namespace host {

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<NamedEvent>> events;
};

Registry& registry() {
    static Registry* const r = new Registry();  // immortal: events may be closed during exit
    return *r;
}
}  // namespace

std::shared_ptr<NamedEvent> NamedEvent::open(const std::string& name) {
    if (name.empty()) return std::make_shared<NamedEvent>(name);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // operator[] inserts an empty slot for a new name; slot.lock() then fails and a new event
    // fills the slot.
    auto& slot = r.events[name];
    if (auto existing = slot.lock()) return existing;
    auto created = std::shared_ptr<NamedEvent>(new NamedEvent(name), [](NamedEvent* e) {
        Registry& reg = registry();
        {
            std::lock_guard<std::mutex> lock(reg.mutex);
            auto it = reg.events.find(e->name());
            // Erased only if expired: before this deleter takes the lock, open may already have
            // put a new live event under the same name, and that entry must stay.
            if (it != reg.events.end() && it->second.expired()) reg.events.erase(it);
        }
        delete e;
    });
    slot = created;
    return created;
}

std::size_t NamedEvent::registeredCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::size_t n = 0;
    for (const auto& kv : r.events)
        n += kv.second.expired() ? 0 : 1;
    return n;
}

void NamedEvent::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    // Notified after the lock is released; the waiter that wakes consumes the signal.
    cv_.notify_one();
}

void NamedEvent::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool NamedEvent::wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wakes and a set that came before the wait.
    if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

}  // namespace host
