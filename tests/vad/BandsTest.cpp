// The depth chain gives the same image however its rows are split into bands and threads.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "BandWorkers.h"
#include "DepthPipeline.h"
#include "support/NoisyDepth.h"

namespace {

vad::Parameters parameters(int width, int height, int minSpeckle) {
    vad::Parameters p;
    p.depth.set = true;
    p.depth.fx = p.depth.fy = width * 0.8;
    p.depth.cx = (width - 1) / 2.0;
    p.depth.cy = (height - 1) / 2.0;
    p.depth.width = width;
    p.depth.height = height;
    p.depth.distortion[0] = -0.12;
    p.depth.distortion[1] = 0.03;
    p.filters.values[3] = minSpeckle;
    p.minDepth = 200;
    p.maxDepth = 4000;
    return p;
}

vad::Switches everything() {
    vad::Switches s;
    s.realDepth = s.depthDistortion = s.smoothing = s.spatialFilter = s.timeFilter = true;
    return s;
}

struct SplitCase {
    int width, height, minSpeckle, bands, threads;
};

class BandSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BandSplitTest, SameImageAsOneBand) {
    const SplitCase& c = GetParam();
    vad::DepthPipeline whole(1, 1);
    vad::DepthPipeline banded(c.bands, c.threads);
    const vad::Parameters p = parameters(c.width, c.height, c.minSpeckle);
    for (unsigned frame = 0; frame < 3; ++frame) {
        std::vector<uint16_t> expected = noisyDepthScene(c.width, c.height, frame + 1);
        std::vector<uint16_t> actual = expected;
        VadImage a{expected.data(), kVadGray16, c.width, c.height};
        VadImage b{actual.data(), kVadGray16, c.width, c.height};
        ASSERT_EQ(whole.process(a, p, everything()), 0);
        ASSERT_EQ(banded.process(b, p, everything()), 0);
        ASSERT_EQ(actual, expected) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Splits, BandSplitTest,
                         ::testing::Values(SplitCase{640, 480, 4, 16, 8}, SplitCase{640, 480, 4, 7, 3},
                                           SplitCase{101, 37, 4, 5, 4}, SplitCase{101, 37, 6, 50, 8},
                                           SplitCase{64, 48, 200, 4, 4}, SplitCase{17, 9, 3, 3, 2}));

TEST(BandWorkers, EveryBandRunsOnceForEveryJob) {
    vad::BandWorkers workers(13, 4);
    std::vector<std::atomic<int>> runs(13);
    for (int job = 0; job < 200; ++job)
        workers.run([&](int band) { runs[static_cast<std::size_t>(band)].fetch_add(1); });
    for (const auto& r : runs)
        EXPECT_EQ(r.load(), 200);
}

TEST(BandWorkers, ABandThatThrowsFailsTheJobButNotTheWorkers) {
    vad::BandWorkers workers(6, 3);
    std::atomic<int> ran{0};
    EXPECT_FALSE(workers.run([&](int band) {
        ran.fetch_add(1);
        if (band == 4) throw std::runtime_error("band 4");
    }));
    EXPECT_EQ(ran.load(), 6);
    ran.store(0);
    EXPECT_TRUE(workers.run([&](int) { ran.fetch_add(1); }));
    EXPECT_EQ(ran.load(), 6);
}

TEST(BandWorkers, RowsCoverTheImageInOrder) {
    vad::BandWorkers workers(7, 2);
    int next = 0;
    for (int band = 0; band < workers.bands(); ++band) {
        int first = 0;
        int end = 0;
        workers.rowsOf(band, 20, &first, &end);
        EXPECT_EQ(first, next);
        EXPECT_GE(end, first);
        next = end;
    }
    EXPECT_EQ(next, 20);
}

}  // namespace
