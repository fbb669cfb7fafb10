#pragma once
// One running copy per settings folder: two copies on one settings file would overwrite each other's
// changes, while copies kept apart with --home (tests, several relays) may run side by side.
//
// Every copy joins the folder's guard for its whole run, also a copy that is allowed to run beside
// others: otherwise a copy started later with "one copy only" could not see it. A copy that dies
// (even by kill -9) leaves the guard at once, because the kernel drops its file lock.
#include <QString>
#include <memory>

class CInstanceGuard {
  public:
    explicit CInstanceGuard(const QString& homeFolder);
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    // Whether another copy of this settings folder was running when this one joined.
    bool otherCopyRunning() const { return m_otherCopy; }

  private:
    int m_fd = -1;
    bool m_otherCopy = false;
};

// The guard when no other copy of the folder runs, otherwise nullptr (and nothing is held).
std::unique_ptr<CInstanceGuard> takeInstanceLock(const QString& homeFolder);
