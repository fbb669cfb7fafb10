/*
 * Keeps a table of column end times per thread and refills it only when the view's times, scale or
 * plot edges change.
 */
#include "chart/ui/graph_column_walk.h"

namespace ChartColumns {

// The reference is to this thread's one table: a call with a different view overwrites it.
const ColumnEnds& ColumnEnds::of(const CUltraGraphView& view) {
    thread_local ColumnEnds cached;
    const Key key{view.leftTime(), view.timeUnitsPerTick(), view.pixelsPerTimeTick(), view.plotLeft(),
                  view.plotRight()};
    if (!(cached.m_key == key)) {
        cached.m_key = key;
        cached.m_first = view.plotLeft() - 1;
        cached.m_ends.resize(std::size_t(view.plotRight() - cached.m_first + 1));
        for (int x = cached.m_first; x <= view.plotRight(); ++x)
            cached.m_ends[std::size_t(x - cached.m_first)] = view.columnEndTime(x);
    }
    return cached;
}

} // namespace ChartColumns
