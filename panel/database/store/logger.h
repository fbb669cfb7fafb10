#pragma once
// The logging thread: while a device session is connected it appends one row of the measurement
// snapshot per period (setting db_dwTime, seconds, read for every row) to the file of the current day
// in the folder db_new_path (the default "Database" folder when empty). The first row of a run carries
// "EVENT_START", the row written after the stop request "EVENT_STOP"; a new day closes the old file and
// continues in the new day's file with an empty event.
//
// No widgets: messages and state changes are handed to callbacks that run ON THE LOGGING THREAD.
// A GUI posts them to its own thread (CGuiThreadCalls in the widgets) and shows the
// messages in a message box with caption CMeasureDb::messageCaption(); a command-line logger prints them.
//
// A day's file that is deleted (with its folder, perhaps) or replaced while the thread logs into it is
// noticed at the next row, before and after its append: message 505, and the rows go on into the file
// now at the path, made anew (and its folder) when missing; the row that may have gone into the vanished
// file is written again.
//
// Failures: a folder, file or table that cannot be prepared raises its message once and puts the thread
// into Failed (error icon) until it is stopped; it never retries and writes no further row. A failed
// append costs one row and the next period tries again. Because the message is posted rather than shown
// modally by this thread, a run of failed appends (a full disk) raises message 230 once, and again only
// after an append has succeeded in between; otherwise a message box would pile up every period.
#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CSettings;
class CSnapshot;

// Where the thread takes its time from. Tests replace it to run periods and day changes without waiting.
struct LoggerClock {
    std::function<QDateTime()> localNow;  // time of the rows, day of the file
    std::function<std::int64_t()> tickMs; // monotonic milliseconds: the period's deadline
    // One short step of the waits, after which the thread looks at the deadline and the stop request
    // again. Empty (the system clock): the thread sleeps until the deadline in one go, woken at once
    // by stop(); tickMs must then count real milliseconds.
    std::function<void()> nap;

    static LoggerClock system();
};

enum class LoggerState {
    Logging, // running: the tray shows the database icon
    Failed,  // the database cannot be used: the tray shows the error icon until the thread is stopped
    Ended,   // the thread has ended: the tray icon goes away
};

class CDbLogger {
  public:
    CDbLogger(CSnapshot& snapshot, CSettings& settings, LoggerClock clock = LoggerClock::system());
    ~CDbLogger(); // stop()
    CDbLogger(const CDbLogger&) = delete;
    CDbLogger& operator=(const CDbLogger&) = delete;

    // Set these before start(); both are called on the logging thread.
    std::function<void(const QString& text)> onMessage;
    std::function<void(LoggerState state)> onStateChanged;
    // The folder of the day files, used whole, instead of the setting db_new_path (which keeps at most
    // 255 characters): a command-line logger's folder. Set before start(); empty: the setting.
    QString folder;

    // Starts the thread and waits (at most startWait) for it to announce itself. False when the thread
    // could not be created or did not announce itself in time; the thread is then stopped again.
    bool start(std::chrono::milliseconds startWait = std::chrono::milliseconds(200));
    // Asks the thread to stop and returns at once: the thread stops waiting for the next period and
    // writes the closing row straight away.
    void requestStop();
    // True once the thread has finished its work (after its closing row and the file's close); stop()
    // then returns without waiting. Also true when it was never started.
    bool finished() const { return m_finished.load(); }
    // requestStop(), then waits until the thread has ended. Does nothing when not started.
    void stop();

    // 1 while the thread runs (it sets the flag first thing and clears it last).
    std::uint32_t alive() const { return m_alive.load(); }
    // True from stop() until the next start().
    bool stopRequested() const { return m_stopRequested.load(); }
    // Rows of the current (or last) run that are not in the day's file: appends that failed, and a row
    // written into a file that then vanished, when the file now at the path could not take it either.
    std::uint64_t lostRows() const { return m_lostRows.load(); }

  private:
    void run();
    void report(LoggerState state);

    CSnapshot& m_snapshot;
    CSettings& m_settings;
    LoggerClock m_clock;
    // Sleeps until the tick count reaches `deadline` or a stop is requested.
    void waitUntil(std::int64_t deadline);

    std::atomic<std::uint32_t> m_alive{0};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_finished{true};
    std::atomic<std::uint64_t> m_lostRows{0};
    std::mutex m_wakeLock; // guards nothing but the wake-up: the flags themselves are atomics
    std::condition_variable m_wake;
    std::thread m_thread;
};
