// A synthetic depth image for the filters: a tilted plane with a step, sensor noise, holes (0),
// invalid samples (65535) and lone outliers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint16_t> noisyDepthScene(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 8.0);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<uint16_t> d(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v =
                1500.0 + x * 2.0 + (x > width / 2 && y > height / 3 ? 800.0 : 0.0) + noise(random);
            const int r = pick(random);
            d[static_cast<std::size_t>(y) * width + x] = r < 3   ? 0
                                                         : r < 4 ? static_cast<uint16_t>(v * 1.5)
                                                         : r < 5 ? 65535
                                                                 : static_cast<uint16_t>(v);
        }
    return d;
}
