// The value pyramid, and the block ranges built on it, answer range questions exactly as a walk
// over the points would.
#include "chart/model/graph_block_ranges.h"
#include "chart/model/graph_pyramid.h"

#include <gtest/gtest.h>
#include <random>

namespace {

std::vector<CUltraGraphData> randomWalk(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-3, 3); // small integers: many ties for the extremes
    std::vector<CUltraGraphData> points;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value += step(rng);
        points.push_back({double(i), double(value)});
    }
    return points;
}

TEST(ValuePyramid, RangesAndSearchesMatchAWalk) {
    // Sizes around the run lengths of the levels, where the edges of a range fall differently.
    constexpr std::size_t f = CValuePyramid::kFanOut;
    for (const std::size_t size : {std::size_t(1), std::size_t(2), f - 1, f, f + 1, f * f - 1, f * f,
                                   f * f + 1, f * f * f + 1, f * f * f * f + 3, std::size_t(70001)}) {
        const std::vector<CUltraGraphData> pts = randomWalk(size, unsigned(size));
        CValuePyramid pyramid;
        pyramid.extend(pts);
        ASSERT_EQ(pyramid.covered(), size);
        CBlockRanges blocks;
        blocks.extend(pyramid);
        std::mt19937 rng(unsigned(size) * 3);
        std::uniform_int_distribution<std::size_t> at(0, size - 1);
        for (int q = 0; q < 400; ++q) {
            std::size_t a = at(rng), b = at(rng);
            if (a > b)
                std::swap(a, b);
            ++b; // [a, b) holds at least one point
            double low = pts[a].value, high = low;
            for (std::size_t i = a; i < b; ++i) {
                low = std::min(low, pts[i].value);
                high = std::max(high, pts[i].value);
            }
            for (const CValuePyramid::Range r :
                 {pyramid.range(pts, a, b), blocks.range(pts, pyramid, a, b)}) {
                ASSERT_EQ(r.low, low) << size << " [" << a << ", " << b << ")";
                ASSERT_EQ(r.high, high) << size << " [" << a << ", " << b << ")";
            }
            // The first and last point at or above a level picked from inside the range, and one
            // that nothing reaches.
            for (const double level : {pts[(a + b) / 2].value, high + 1.0}) {
                const auto reaches = [level](double, double runHigh) { return runHigh >= level; };
                std::size_t firstAt = b, lastAt = b;
                for (std::size_t i = a; i < b; ++i)
                    if (pts[i].value >= level) {
                        if (firstAt == b)
                            firstAt = i;
                        lastAt = i;
                    }
                ASSERT_EQ(pyramid.first(pts, a, b, reaches), firstAt)
                    << size << " [" << a << ", " << b << ")";
                ASSERT_EQ(pyramid.last(pts, a, b, reaches), lastAt) << size << " [" << a << ", " << b << ")";
            }
        }
    }
}

// Every range of a few lengths, at every start, against a walk.
void expectBlockRanges(const std::vector<CUltraGraphData>& pts, const CValuePyramid& pyramid,
                       const CBlockRanges& blocks) {
    for (const std::size_t length : {std::size_t(1), std::size_t(9), std::size_t(70), std::size_t(600)})
        for (std::size_t a = 0; a + length <= pts.size(); ++a) {
            double low = pts[a].value, high = low;
            for (std::size_t i = a; i < a + length; ++i) {
                low = std::min(low, pts[i].value);
                high = std::max(high, pts[i].value);
            }
            const CValuePyramid::Range r = blocks.range(pts, pyramid, a, a + length);
            ASSERT_EQ(r.low, low) << pts.size() << " [" << a << ", " << a + length << ")";
            ASSERT_EQ(r.high, high) << pts.size() << " [" << a << ", " << a + length << ")";
        }
}

TEST(ValuePyramid, GrowsWithTheSeriesAndStartsOverWhenItShrinks) {
    std::vector<CUltraGraphData> pts = randomWalk(5000, 5);
    std::vector<CUltraGraphData> growing;
    CValuePyramid pyramid;
    CBlockRanges blocks;
    // Appended in uneven pieces, as points added one by one between drawings are.
    for (std::size_t i = 0; i < pts.size();) {
        const std::size_t piece = std::min(pts.size() - i, 1 + (i * 7919) % 333);
        growing.insert(growing.end(), pts.begin() + std::ptrdiff_t(i),
                       pts.begin() + std::ptrdiff_t(i + piece));
        i += piece;
        pyramid.extend(growing);
        CValuePyramid whole;
        whole.extend(growing);
        const auto a = pyramid.range(growing, 0, growing.size()), b = whole.range(growing, 0, growing.size());
        ASSERT_EQ(a.low, b.low);
        ASSERT_EQ(a.high, b.high);
        ASSERT_EQ(pyramid.levels(), whole.levels());
        if (i % 5 == 0) { // now and then: it keeps up over several pieces, too
            blocks.extend(pyramid);
            expectBlockRanges(growing, pyramid, blocks);
        }
    }
    // The last points changed and taken in again, as the outline rewrites its last group.
    for (std::size_t i = growing.size() - 40; i < growing.size(); ++i)
        growing[i].value = -growing[i].value + 7;
    pyramid.truncate(growing.size() - 40);
    blocks.truncate(growing.size() - 40);
    pyramid.extend(growing);
    blocks.extend(pyramid);
    expectBlockRanges(growing, pyramid, blocks);
    growing.resize(10); // emptied and refilled behind its back
    growing[3].value = 1e6;
    pyramid.extend(growing);
    EXPECT_EQ(pyramid.covered(), 10u);
    EXPECT_EQ(pyramid.range(growing, 0, 10).high, 1e6);
    blocks.extend(pyramid);
    EXPECT_EQ(blocks.range(growing, pyramid, 0, 10).high, 1e6);
}

} // namespace
