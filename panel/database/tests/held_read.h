#pragma once
// A series read of the viewer's tests that holds at one row until the read is stopped (the wait
// window's Cancel), so that the read is surely still running when a test presses Cancel, however fast
// the machine is.
#include "database/viewer_model/viewer_model.h"

#include <chrono>
#include <thread>

class HeldRead : public SeriesRead {
  public:
    // Holds at row `heldAt` (counted from 1).
    HeldRead(const QStringList& columns, bool withErrors, ReadProgress* progress, int heldAt)
        : SeriesRead(columns, withErrors, progress), m_progress(*progress), m_heldAt(heldAt) {}

  protected:
    void row(const CDbRow& row) override {
        if (++m_rows == m_heldAt) {
            // A bound for a broken stop only: the test fails on what was read, never hangs.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!m_progress.stop && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        SeriesRead::row(row);
    }

  private:
    ReadProgress& m_progress;
    int m_heldAt;
    int m_rows = 0;
};
