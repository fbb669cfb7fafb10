#pragma once
// The paths of one picture's series, built ahead on worker threads while the caller paints the
// background and the axes. Whichever thread comes to a series first builds its path, so the picture
// never waits on a worker that has not started, and a path is the same whichever thread built it.
#include "chart/ui/graph_render.h"

#include <cstddef>
#include <memory>
#include <vector>

class CSeriesPathJobs {
  public:
    // How every path is built.
    using Kind = CUltraGraphRenderer::PathOptions;

    // Hands the paths of the series worth drawing to the workers when there are enough points to be
    // worth a worker's waking up. The view and the series must stay as they are until the object is
    // gone.
    CSeriesPathJobs(const CUltraGraphView& view, const std::vector<CUltraGraphDataArray>& series,
                    const Kind& kind);
    // Waits for the paths that workers have begun.
    ~CSeriesPathJobs();
    CSeriesPathJobs(const CSeriesPathJobs&) = delete;
    CSeriesPathJobs& operator=(const CSeriesPathJobs&) = delete;

    // How many paths no thread has begun yet.
    std::size_t unstarted() const;
    // Builds the paths no worker has begun, from the last backwards: the workers go forwards, so
    // that the two meet instead of this thread waiting on each path in turn.
    void buildRest();
    // The path of series k: built here unless a worker has begun it, in which case it waits for that.
    CUltraGraphRenderer::SeriesPath& path(std::size_t k);

    // The worker threads used at most; 0 builds every path on the calling thread. The default is one
    // fewer than the processors this process may run on, at most two. For comparisons.
    static void setWorkers(int count);
    static int workers();

    struct Batch;

  private:
    std::shared_ptr<Batch> m_batch;
};
