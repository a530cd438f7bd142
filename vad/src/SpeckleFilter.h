// Speckle removal for 16-bit depth images: groups of fewer than minSize valid samples, joined
// left-right or up-down by alike neighbours, become 0. Two neighbours are alike when they differ
// by at most percent of the smaller one, so joins are mutual and a group is the same whichever
// member it is seen from. Works on bands of rows: markJoins over every band, then apply over every
// band.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vad {

class SpeckleFilter {
public:
    // Sizes the join marks for an image of this many pixels; call before the bands start.
    void reserve(std::size_t pixels);
    // Marks the joins of rows [y0, y1); limits is the band's working memory.
    void markJoins(const uint16_t* source, int width, int height, int percent, int y0, int y1,
                   std::vector<uint16_t>& limits);
    // Writes rows [y0, y1) of destination. Groups are measured by a search from each sample that
    // stops at minSize members; when searchesLocally(minSize) is false the whole image is labelled
    // at once instead, so call it for one band covering every row.
    void apply(const uint16_t* source, uint16_t* destination, int width, int height, int minSize, int y0,
               int y1);
    static bool searchesLocally(int minSize) { return minSize <= kLocalSearch; }

private:
    static constexpr int kLocalSearch = 64;
    void labelWhole(const uint16_t* source, uint16_t* destination, int width, int height, int minSize);

    std::vector<uint8_t> flags_;  // joined neighbours, valid, visited
    std::vector<int32_t> members_;
};

}  // namespace vad
