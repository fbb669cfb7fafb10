#include "chart/ui/graph_path_jobs.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

// Fewer points than this in all series together are walked sooner than a worker wakes up.
constexpr std::size_t kWorthHandingOut = 4096;
// Enough series for most pictures; a picture with more gets a batch of its own.
constexpr std::size_t kMinCapacity = 8;

enum State : int { kFree, kTaken, kDone };

std::atomic<int> g_workers{-1}; // -1 until chosen

} // namespace

// One picture's jobs, kept by the drawing thread from one picture to the next so that the paths keep
// their memory. Workers may hold on to it after its picture is done: they only ever take a job that
// is free, and every field but the states and the count is read only by the thread that took a job,
// after taking it, which orders those reads after the owner set the job free.
struct CSeriesPathJobs::Batch {
    explicit Batch(std::size_t capacity) : states(new std::atomic<int>[capacity]), capacity(capacity) {
        for (std::size_t k = 0; k < capacity; ++k)
            states[k].store(kDone, std::memory_order_relaxed);
    }

    bool take(std::size_t k) {
        int expected = kFree;
        return states[k].compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel);
    }
    // Builds path k unless another thread has begun it.
    bool buildIfFree(std::size_t k) {
        if (!take(k))
            return false;
        CUltraGraphRenderer::buildPath(*view, (*series)[k], kind, paths[k]);
        finish(k);
        return true;
    }
    void finish(std::size_t k) {
        states[k].store(kDone, std::memory_order_release);
        states[k].notify_all();
    }
    void waitDone(std::size_t k) {
        for (int s = states[k].load(std::memory_order_acquire); s != kDone;
             s = states[k].load(std::memory_order_acquire))
            states[k].wait(s, std::memory_order_acquire);
    }
    // A worker's share: every job still free, in order.
    void work() {
        const std::size_t n = count.load(std::memory_order_acquire);
        for (std::size_t k = 0; k < n; ++k)
            buildIfFree(k);
    }

    const CUltraGraphView* view = nullptr;
    const std::vector<CUltraGraphDataArray>* series = nullptr;
    Kind kind{};
    std::vector<CUltraGraphRenderer::SeriesPath> paths;
    // Fixed for the batch's life: a worker may be looking at them at any time.
    const std::unique_ptr<std::atomic<int>[]> states;
    const std::size_t capacity;
    std::atomic<std::size_t> count{0}; // jobs of the current picture; the states after them stay done
};

namespace {

// Threads that sleep until a picture hands out its paths, then take the free ones. They live until
// the process ends.
class PathWorkers {
  public:
    static PathWorkers& instance() {
        static PathWorkers workers;
        return workers;
    }

    void post(std::shared_ptr<CSeriesPathJobs::Batch> batch, int helpers) {
        {
            const std::lock_guard lock(m_mutex);
            while (int(m_threads.size()) < helpers)
                m_threads.emplace_back([this] { run(); });
            m_batch = std::move(batch);
            ++m_posted;
        }
        m_wake.notify_all();
    }

    ~PathWorkers() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

  private:
    void run() {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || m_posted != seen; });
            if (m_stopping)
                return;
            seen = m_posted;
            const std::shared_ptr<CSeriesPathJobs::Batch> batch = m_batch;
            lock.unlock();
            batch->work();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_threads;
    std::shared_ptr<CSeriesPathJobs::Batch> m_batch; // the latest handed out
    std::uint64_t m_posted = 0;
    bool m_stopping = false;
};

} // namespace

void CSeriesPathJobs::setWorkers(int count) {
    g_workers.store(std::max(0, count));
}

int CSeriesPathJobs::workers() {
    int n = g_workers.load();
    if (n < 0) {
        // The drawing thread builds too, and a third thread gains little over two on five series.
        n = std::clamp(QThread::idealThreadCount() - 1, 0, 2);
        g_workers.store(n);
    }
    return n;
}

CSeriesPathJobs::CSeriesPathJobs(const CUltraGraphView& view, const std::vector<CUltraGraphDataArray>& series,
                                 const Kind& kind) {
    thread_local std::shared_ptr<Batch> kept;
    if (!kept || kept->capacity < series.size() || kept->count.load(std::memory_order_relaxed) != 0)
        kept = std::make_shared<Batch>(std::max(kMinCapacity, series.size()));
    m_batch = kept;
    Batch& b = *m_batch;
    b.view = &view;
    b.series = &series;
    b.kind = kind;
    if (b.paths.size() < series.size())
        b.paths.resize(series.size());
    std::size_t points = 0;
    std::size_t jobs = 0;
    for (const CUltraGraphDataArray& s : series)
        if (s.shown()) {
            points += s.points().size();
            ++jobs;
        }
    const int helpers = points >= kWorthHandingOut ? std::min(workers(), int(jobs)) : 0;
    for (std::size_t k = 0; k < series.size(); ++k) {
        if (!series[k].shown()) {
            b.paths[k] = {};
            continue; // stays done
        }
        b.states[k].store(kFree, std::memory_order_release);
    }
    b.count.store(series.size(), std::memory_order_release);
    if (helpers > 0)
        PathWorkers::instance().post(m_batch, helpers);
}

CSeriesPathJobs::~CSeriesPathJobs() {
    Batch& b = *m_batch;
    const std::size_t n = b.count.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < n; ++k) {
        if (b.take(k)) // not needed after all: no worker may start it once the series may change
            b.finish(k);
        else
            b.waitDone(k);
    }
    b.count.store(0, std::memory_order_relaxed);
}

std::size_t CSeriesPathJobs::unstarted() const {
    const Batch& b = *m_batch;
    std::size_t n = 0;
    for (std::size_t k = 0, count = b.count.load(std::memory_order_relaxed); k < count; ++k)
        n += b.states[k].load(std::memory_order_relaxed) == kFree;
    return n;
}

void CSeriesPathJobs::buildRest() {
    Batch& b = *m_batch;
    for (std::size_t k = b.count.load(std::memory_order_relaxed); k-- > 0;)
        b.buildIfFree(k);
}

CUltraGraphRenderer::SeriesPath& CSeriesPathJobs::path(std::size_t k) {
    Batch& b = *m_batch;
    if (!b.buildIfFree(k))
        b.waitDone(k);
    return b.paths[k];
}
