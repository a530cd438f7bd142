/*
 * Tests the named-event functions: auto-reset waits, waking a waiter from another thread, sharing
 * one event per name, private unnamed events, name-length limits, the backslash-to-underscore name
 * mapping, and the close codes. Each test holds its events in an EventHandle and reaches the event
 * object through it with get() and the arrow operator. The last test reads the registry count
 * before and after a create and close, to show that closing drops the event's registry entry.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "device/NamedEvents.h"

using namespace std::chrono;

// One set releases exactly one wait: the first wait times out, the wait after set succeeds, and
// the wait after that times out again. The 1 ms timeouts keep each failed wait short.
TEST(NamedEvents, AutoResetReleasesOneWait) {
    EventHandle e;
    ASSERT_EQ(createNamedEvent(&e, "AutoReset_1"), kEventOk);
    EXPECT_FALSE(e->wait(milliseconds(1)));
    e->set();
    EXPECT_TRUE(e->wait(milliseconds(1)));
    EXPECT_FALSE(e->wait(milliseconds(1)));  // reset by the successful wait
}

TEST(NamedEvents, SetFromAnotherThreadWakesTheWaiter) {
    EventHandle e;
    ASSERT_EQ(createNamedEvent(&e, "Wake_1"), kEventOk);
    const auto start = steady_clock::now();
    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        e->set();
    });
    EXPECT_TRUE(e->wait(milliseconds(2000)));
    EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
    setter.join();
}

TEST(NamedEvents, OneEventPerName) {
    EventHandle a, b, c;
    ASSERT_EQ(createNamedEvent(&a, "SingleFrameReady_SN1"), kEventOk);
    ASSERT_EQ(createNamedEvent(&b, "SingleFrameReady_SN1"), kEventOk);
    ASSERT_EQ(createNamedEvent(&c, "SingleFrameReady_SN2"), kEventOk);
    // A repeated name yields the very same object, so a set through a is consumed by a wait
    // through b; a different name yields a different object.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    a->set();
    EXPECT_TRUE(b->wait(milliseconds(1)));
}

TEST(NamedEvents, UnnamedEventsArePrivate) {
    EventHandle a, b;
    // A null name gives a new event on every call, never a shared one.
    ASSERT_EQ(createNamedEvent(&a, nullptr), kEventOk);
    ASSERT_EQ(createNamedEvent(&b, nullptr), kEventOk);
    EXPECT_NE(a.get(), b.get());
}

TEST(NamedEvents, NameRules) {
    struct Case {
        std::size_t length;
        int status;
    } cases[] = {{1, kEventOk}, {259, kEventOk}, {260, kEventNotCreated}, {400, kEventNotCreated}};
    for (const auto& c : cases) {
        EventHandle e;
        EXPECT_EQ(createNamedEvent(&e, std::string(c.length, 'n').c_str()), c.status) << c.length;
        // A failed create leaves the handle empty, so it tests false.
        EXPECT_EQ(static_cast<bool>(e), c.status == kEventOk);
    }
    char dest[kEventNameCapacity];
    EXPECT_EQ(toEventName(dest, std::string(260, 'n').c_str()), kEventInvalidArgument);
    // Each backslash becomes an underscore, so "Ev\\A" and "Ev_A" map to the same name and
    // therefore to the same event.
    EXPECT_EQ(toEventName(dest, "Sync\\SN\\01"), kEventOk);
    EXPECT_STREQ(dest, "Sync_SN_01");

    EventHandle slashed, underscored;
    ASSERT_EQ(createNamedEvent(&slashed, "Ev\\A"), kEventOk);
    ASSERT_EQ(createNamedEvent(&underscored, "Ev_A"), kEventOk);
    EXPECT_EQ(slashed->name(), "Ev_A");
    EXPECT_EQ(slashed.get(), underscored.get());
}

TEST(NamedEvents, CloseCodesAndRelease) {
    EXPECT_EQ(createNamedEvent(nullptr, "x"), kEventNoOutputReference);
    EXPECT_EQ(closeNamedEvent(nullptr), kEventNoHandleReference);
    EventHandle none;
    EXPECT_EQ(closeNamedEvent(&none), kEventNoHandle);

    // The count is compared with a baseline taken here, so the check does not depend on other
    // events already registered.
    const std::size_t before = host::NamedEvent::registeredCount();
    EventHandle e;
    ASSERT_EQ(createNamedEvent(&e, "Released_1"), kEventOk);
    EXPECT_EQ(host::NamedEvent::registeredCount(), before + 1);
    EXPECT_EQ(closeNamedEvent(&e), kEventOk);
    // A successful close also empties the caller's handle.
    EXPECT_FALSE(e);
    EXPECT_EQ(host::NamedEvent::registeredCount(), before);
}
