#pragma once
// How long a multi-device run waits before it starts an ended worker again: 1 s after the first end,
// doubling up to 30 s while the worker keeps ending early; a worker that ran a minute before it ended
// starts again after 1 s.
#include <chrono>

class RestartBackoff {
  public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{30};
    static constexpr std::chrono::seconds kGoodRun{60};

    // The wait before the next start of a worker that ran for `ran` and then ended.
    std::chrono::seconds afterEnd(std::chrono::steady_clock::duration ran);

  private:
    std::chrono::seconds m_last{0};
};
