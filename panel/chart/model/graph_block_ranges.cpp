#include "chart/model/graph_block_ranges.h"

#include <algorithm>

void CBlockRanges::clear() {
    m_heads.clear();
    m_tails.clear();
    m_covered = 0;
}

void CBlockRanges::truncate(std::size_t count) {
    m_covered = std::min(m_covered, count);
}

void CBlockRanges::extend(const CValuePyramid& pyramid) {
    if (pyramid.covered() < m_covered) // the series was emptied behind our back: start over
        clear();
    if (pyramid.covered() == m_covered && m_heads.size() == pyramid.levels())
        return;
    constexpr std::size_t f = CValuePyramid::kFanOut;
    m_heads.resize(pyramid.levels());
    m_tails.resize(pyramid.levels());
    // Only the blocks from the one holding the first changed item onwards change, on every level.
    std::size_t changed = m_covered / f; // first changed item of the level
    for (std::size_t level = 0; level < pyramid.levels(); ++level, changed /= f) {
        const std::vector<Range>& items = pyramid.level(level);
        std::vector<Range>& heads = m_heads[level];
        std::vector<Range>& tails = m_tails[level];
        heads.resize(items.size());
        tails.resize(items.size());
        for (std::size_t block = changed / f * f; block < items.size(); block += f) {
            const std::size_t stop = std::min(items.size(), block + f);
            Range head = items[block];
            for (std::size_t k = block; k < stop; ++k) {
                CValuePyramid::widen(head, items[k]);
                heads[k] = head;
            }
            Range tail = items[stop - 1];
            for (std::size_t k = stop; k-- > block;) {
                CValuePyramid::widen(tail, items[k]);
                tails[k] = tail;
            }
        }
    }
    m_covered = pyramid.covered();
}
