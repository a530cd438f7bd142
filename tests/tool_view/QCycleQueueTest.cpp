// The measurement ring: sliding window, mean, population deviation, emptying, and the empty ring.
#include <gtest/gtest.h>

#include <cmath>

#include "QCycleQueue.h"

// A ring of capacity 5001 holds 5000 values, so after 5001 pushes the 1 is gone and the mean is
// that of 2 to 5001.
TEST(QCycleQueue, FullRingKeepsTheNewestValues) {
    QCycleQueue q(5001);
    for (int v = 1; v <= 5001; ++v)
        q.push(v);
    EXPECT_EQ(q.count(), 5000);
    EXPECT_DOUBLE_EQ(q.mean(), (2.0 + 5001.0) / 2.0);
}

TEST(QCycleQueue, MeanAndDeviation) {
    QCycleQueue q(10);
    for (double v : {1.0, 2.0, 3.0, 4.0})
        q.push(v);
    EXPECT_DOUBLE_EQ(q.mean(), 2.5);
    // Population deviation divides by the count: the squared deviations 2.25, 0.25, 0.25 and 2.25
    // sum to 5, and 5 / 4 gives 1.25. Taking it empties the ring.
    EXPECT_NEAR(q.takeStandardDeviation(), std::sqrt(1.25), 1e-12);
    EXPECT_EQ(q.count(), 0);
}

TEST(QCycleQueue, EmptyRingGivesNaNWithoutFault) {
    QCycleQueue q(4);
    q.push(7);
    q.takeStandardDeviation();
    // The first take emptied the ring, so the second take and the mean see no values.
    EXPECT_TRUE(std::isnan(q.takeStandardDeviation()));
    EXPECT_TRUE(std::isnan(q.mean()));
}

TEST(QCycleQueue, ClearThenOneValue) {
    QCycleQueue q(4);
    for (double v : {5.0, 6.0, 9.0})
        q.push(v);
    q.clear();
    q.push(42);
    EXPECT_DOUBLE_EQ(q.mean(), 42);
    EXPECT_DOUBLE_EQ(q.takeStandardDeviation(), 0);
}

TEST(QCycleQueue, WrapsAroundTheEnd) {
    QCycleQueue q(3);  // holds 2
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0})
        q.push(v);
    EXPECT_EQ(q.count(), 2);
    // Only 4 and 5 remain: mean 4.5, deviation 0.5.
    EXPECT_DOUBLE_EQ(q.mean(), 4.5);
    EXPECT_DOUBLE_EQ(q.takeStandardDeviation(), 0.5);
}

TEST(QCycleQueue, TinyCapacitiesStillHoldOneValue) {
    // A capacity of 1 or less still keeps the newest value.
    for (int capacity : {-5, 0, 1}) {
        QCycleQueue q(capacity);
        q.push(3);
        q.push(8);
        EXPECT_EQ(q.count(), 1) << capacity;
        EXPECT_DOUBLE_EQ(q.mean(), 8) << capacity;
    }
}
