// The fusion kernels against a plain statement of the rules, on random samples and random set-ups:
// every path (vector and per sample) gives the same image and the same count of unknown
// combinations; and the per-sample kernel over class tables that reach combinations the rules
// leave open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "pipeline/TofUnpack.h"
#include "pipeline/WdrFusion.h"

namespace {

// The rules, plainly: each range's class from the limits and zones, then the priority rules and
// the table of the remaining combinations.
int nearClass(const WdrFusion& w, int32_t v) {
    if (v > w.nearLimits().max) return 0;
    if (v < w.nearMidLow()) return 1;
    if (v > w.nearMidHigh()) return 3;
    return 2;
}

int midClass(const WdrFusion& w, int32_t v) {
    if (v < w.midLimits().min || v > w.midLimits().max) return 0;
    if (v < w.nearMidLow()) return 1;
    if (v <= w.nearMidHigh()) return 2;
    if (v < w.midFarLow()) return 4;
    if (v > w.midFarHigh()) return 6;
    return 5;
}

int farClass(const WdrFusion& w, int32_t v) {
    if (v < w.farLimits().min) return 0;
    if (v < w.midFarLow()) return 1;
    if (v > w.midFarHigh()) return 3;
    return 2;
}

uint16_t mean(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>((uint32_t{a} + b) / 2);
}

// The three-range rule for the class codes a (near), b (mid), c (far). unknown receives whether
// the rules leave the combination open (a code outside its classes, or a pair the table does not
// list): such a sample is fused as 0.
uint16_t plainThreeClasses(int a, int b, int c, uint16_t n, uint16_t m, uint16_t f, bool* unknown) {
    *unknown = a > 3 || b > 6 || c > 3;
    if (*unknown) return 0;
    if (a == 1) return n;
    if (b == 4) return m;
    if (c == 3) return f;
    const uint16_t nm = mean(n, m), fm = mean(f, m), nf = mean(n, f);
    // Rows a, b; columns c = 0, 1, 2.
    const std::map<std::pair<int, int>, std::array<uint16_t, 3>> table = {
        {{0, 0}, {0, f, f}},    {{0, 1}, {m, fm, fm}},  {{0, 2}, {m, fm, fm}}, {{0, 5}, {m, fm, fm}},
        {{0, 6}, {m, 0, fm}},   {{2, 0}, {0, 0, 0}},    {{2, 1}, {nm, nm, nm}}, {{2, 2}, {nm, nm, nm}},
        {{2, 5}, {0, nm, nm}},  {{2, 6}, {0, 0, nf}},   {{3, 0}, {n, 0, 0}},    {{3, 1}, {0, 0, 0}},
        {{3, 2}, {nm, nm, nm}}, {{3, 5}, {0, fm, fm}},  {{3, 6}, {0, 0, fm}},
    };
    const auto row = table.find({a, b});
    *unknown = row == table.end();
    return *unknown ? uint16_t{0} : row->second[static_cast<size_t>(c)];
}

uint16_t plainThree(const WdrFusion& w, uint16_t n, uint16_t m, uint16_t f, bool* unknown) {
    return plainThreeClasses(nearClass(w, n), midClass(w, m), farClass(w, f), n, m, f, unknown);
}

uint16_t plainTwo(const WdrFusion& w, uint16_t n, uint16_t m) {
    const int a = n > w.nearLimits().max ? 0 : n < w.nearMidLow() ? 1 : n > w.nearMidHigh() ? 3 : 2;
    const int b = m < w.midLimits().min ? 0 : m < w.nearMidLow() ? 1 : m > w.nearMidHigh() ? 3 : 2;
    const uint16_t nm = mean(n, m);
    const uint16_t table[4][4] = {{0, m, m, m}, {n, n, n, n}, {n, nm, nm, m}, {n, 0, nm, m}};
    return table[a][b];
}

// Limits of ranges 0, 2 and 5 drawn at random: mostly overlapping ranges as cameras have them,
// sometimes zones too small to fuse across, limits at or beyond the 16-bit ends.
std::map<uint32_t, WdrFusion::Limits> randomLimits(std::mt19937& rng) {
    auto in = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const int32_t nearMax = in(300, 4000);
    const int32_t midMin = in(0, nearMax + 30);
    const int32_t midMax = in(nearMax, 9000);
    const int32_t farMin = in(0, midMax + 30);
    const int32_t farMax = in(midMax, 70000);
    return {{0, {nearMax, in(0, 50)}}, {2, {midMax, midMin}}, {5, {farMax, farMin}}};
}

struct Samples {
    std::vector<uint16_t> n, m, f;
};

// Blocks of 16 samples: some wholly random, some near every edge, some where one rule of priority
// settles most lanes (near class 1, mid class 4 or far class 3) and the others are left to chance.
Samples randomSamples(const WdrFusion& w, uint32_t count, std::mt19937& rng) {
    std::vector<uint16_t> edges = {0, 1, 2, 65533, 65534, 65535};
    for (int32_t e : {w.nearLimits().max, w.midLimits().min, w.midLimits().max, w.farLimits().min, w.nearMidLow(),
                      w.nearMidHigh(), w.midFarLow(), w.midFarHigh()})
        for (int32_t d = -2; d <= 2; ++d)
            if (e + d >= 0 && e + d <= 65535) edges.push_back(static_cast<uint16_t>(e + d));
    auto any = [&rng]() { return static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 65535)(rng)); };
    auto upTo = [&rng](int32_t hi) {
        return static_cast<uint16_t>(std::uniform_int_distribution<int32_t>(0, std::clamp(hi, 0, 65535))(rng));
    };
    auto edge = [&]() { return edges[std::uniform_int_distribution<size_t>(0, edges.size() - 1)(rng)]; };
    auto pick = [&]() { return std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? any() : edge(); };
    auto between = [&](int32_t lo, int32_t hi) {
        lo = std::clamp(lo, 0, 65535);
        hi = std::clamp(hi, lo, 65535);
        return static_cast<uint16_t>(std::uniform_int_distribution<int32_t>(lo, hi)(rng));
    };
    Samples s;
    for (uint32_t i = 0; i < count; ++i) {
        const int kind = static_cast<int>((i / 16) % 5);
        const bool straggler = std::uniform_int_distribution<int>(0, 15)(rng) == 0;
        uint16_t n = pick(), m = pick(), f = pick();
        if (!straggler) {
            if (kind == 1) n = upTo(w.nearMidLow() - 1);
            if (kind == 2) m = between(std::max(w.midLimits().min, w.nearMidHigh() + 1),
                                       std::min(w.midLimits().max, w.midFarLow() - 1));
            if (kind == 3) f = between(w.midFarHigh() + 1, 65535);
        }
        s.n.push_back(n);
        s.m.push_back(m);
        s.f.push_back(f);
    }
    return s;
}

class WdrRandom : public ::testing::TestWithParam<int32_t> {};

TEST_P(WdrRandom, EveryPathFollowsThePlainRules) {
    const int32_t total = GetParam();
    std::mt19937 rng(20261213u + static_cast<uint32_t>(total));
    const bool vectorKernels = tofunpack::vectorised();
    for (int setUp = 0; setUp < 40; ++setUp) {
        const auto limits = randomLimits(rng);
        MxWDROutputMode record{};
        record.totalRange = total;
        record.range1 = 5;
        record.range2 = 0;
        record.range3 = 2;
        const auto fusion = WdrFusion::build(WdrFusion{}, record, [&limits](uint32_t r) {
            const auto it = limits.find(r);
            return it == limits.end() ? WdrFusion::Limits{} : it->second;
        });
        ASSERT_TRUE(fusion);
        // Not a multiple of 16, and one sample in: the kernels' tails and unaligned loads.
        const uint32_t count = 16 * 300 + 11;
        const Samples s = randomSamples(*fusion, count + 1, rng);
        std::vector<uint16_t> want(count);
        uint32_t wantUnknown = 0;
        for (uint32_t i = 0; i < count; ++i) {
            bool unknown = false;
            want[i] = total == 3 ? plainThree(*fusion, s.n[i + 1], s.m[i + 1], s.f[i + 1], &unknown)
                                 : plainTwo(*fusion, s.n[i + 1], s.m[i + 1]);
            wantUnknown += unknown ? 1 : 0;
        }
        for (const bool vector : {true, false}) {
            if (vector && !vectorKernels) continue;
            tofunpack::setVectorised(vector);
            std::vector<uint16_t> got(count + 1, 0xABCD);
            const uint32_t unknown =
                fusion->fuse(s.n.data() + 1, s.m.data() + 1, s.f.data() + 1, got.data() + 1, count);
            EXPECT_EQ(unknown, wantUnknown);
            EXPECT_EQ(got[0], 0xABCD);
            int differences = 0;
            for (uint32_t i = 0; i < count; ++i)
                if (got[i + 1] != want[i] && differences++ < 5)
                    ADD_FAILURE() << (vector ? "vector" : "plain") << " set-up " << setUp << " sample " << i
                                  << ": n " << s.n[i + 1] << " m " << s.m[i + 1] << " f " << s.f[i + 1] << " gives "
                                  << got[i + 1] << ", the rules " << want[i];
            EXPECT_EQ(differences, 0) << (vector ? "vector" : "plain") << " set-up " << setUp;
        }
        tofunpack::setVectorised(vectorKernels);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, WdrRandom, ::testing::Values(2, 3));

// A set-up's own class tables hold only combinations the rules know; tables handed in may hold any
// code, mid class 3 and codes beyond the classes among them: each such sample is fused as 0 and
// counted.
TEST(WdrRandomTables, CombinationsTheRulesLeaveOpenAreCounted) {
    std::mt19937 rng(20261214u);
    auto upTo = [&rng](int hi) { return std::uniform_int_distribution<int>(0, hi)(rng); };
    for (int round = 0; round < 4; ++round) {
        auto nearTable = std::make_unique<WdrFusion::ClassTable>();
        auto midTable = std::make_unique<WdrFusion::ClassTable>();
        auto farTable = std::make_unique<WdrFusion::ClassTable>();
        for (uint32_t v = 0; v < WdrFusion::kValues; ++v) {
            (*nearTable)[v] = static_cast<uint8_t>(upTo(4));
            (*midTable)[v] = static_cast<uint8_t>(upTo(7));
            (*farTable)[v] = static_cast<uint8_t>(upTo(4));
        }
        const uint32_t count = 16 * 200 + 5;
        std::vector<uint16_t> n(count), m(count), f(count), want(count);
        uint32_t wantUnknown = 0;
        for (uint32_t i = 0; i < count; ++i) {
            n[i] = static_cast<uint16_t>(upTo(65535));
            m[i] = static_cast<uint16_t>(upTo(65535));
            f[i] = static_cast<uint16_t>(upTo(65535));
            bool unknown = false;
            want[i] = plainThreeClasses((*nearTable)[n[i]], (*midTable)[m[i]], (*farTable)[f[i]], n[i], m[i],
                                        f[i], &unknown);
            wantUnknown += unknown ? 1 : 0;
        }
        ASSERT_GT(wantUnknown, 0u) << "the tables reach combinations the rules leave open";
        std::vector<uint16_t> got(count, 0xABCD);
        const uint32_t unknown = WdrFusion::fuseThreeRanges(*nearTable, *midTable, *farTable, n.data(),
                                                            m.data(), f.data(), got.data(), count);
        EXPECT_EQ(unknown, wantUnknown) << "round " << round;
        EXPECT_EQ(got, want) << "round " << round;
    }
}

}  // namespace
