#include "database/store/logger.h"

#include "core/paths.h"
#include "core/settings.h"
#include "database/store/db_row.h"
#include "database/store/measure_db.h"
#include "session/poll_table.h"
#include "session/worker_handshake.h"

#include <QDir>
#include <algorithm>
#include <limits>
#include <system_error>

namespace {
const QString kEventStart = QStringLiteral("EVENT_START");
const QString kEventStop = QStringLiteral("EVENT_STOP");
} // namespace

LoggerClock LoggerClock::system() {
    return {
        [] { return QDateTime::currentDateTime(); },
        [] {
            using namespace std::chrono;
            return std::int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        },
        nullptr,
    };
}

CDbLogger::CDbLogger(CSnapshot& snapshot, CSettings& settings, LoggerClock clock)
    : m_snapshot(snapshot), m_settings(settings), m_clock(std::move(clock)) {}

CDbLogger::~CDbLogger() {
    stop();
}

bool CDbLogger::start(std::chrono::milliseconds startWait) {
    stop(); // a previous run, if any, is over before a new one begins
    m_stopRequested.store(false);
    m_lostRows.store(0);
    m_alive.store(0);
    m_finished.store(false);
    try {
        m_thread = std::thread(&CDbLogger::run, this);
    } catch (const std::system_error&) {
        m_finished.store(true);
        return false;
    }
    if (waitUntilAlive(m_alive, startWait))
        return true;
    stop();
    return false;
}

void CDbLogger::requestStop() {
    {
        // Taken so that the request cannot fall between the thread's look at the flag and its sleep.
        std::lock_guard lock(m_wakeLock);
        m_stopRequested.store(true);
    }
    m_wake.notify_all();
}

void CDbLogger::stop() {
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void CDbLogger::waitUntil(std::int64_t deadline) {
    if (m_clock.nap) {
        while (!stopRequested() && m_clock.tickMs() < deadline)
            m_clock.nap();
        return;
    }
    // A day at most per sleep: the callers look again anyway, and the sum cannot overflow.
    constexpr std::int64_t kLongestMs = 86'400'000;
    const std::int64_t left = std::clamp<std::int64_t>(deadline - m_clock.tickMs(), 0, kLongestMs);
    std::unique_lock lock(m_wakeLock);
    m_wake.wait_for(lock, std::chrono::milliseconds(left), [this] { return stopRequested(); });
}

void CDbLogger::report(LoggerState state) {
    if (onStateChanged)
        onStateChanged(state);
}

void CDbLogger::run() {
    m_alive.store(1);
    // A start that was abandoned before the thread got going leaves nothing behind.
    if (stopRequested()) {
        m_finished.store(true);
        m_alive.store(0);
        return;
    }
    report(LoggerState::Logging);

    CMeasureDb db;
    bool appendFailedBefore = false;
    bool muted = false;
    db.onMessage = [&](const QString& text) {
        if (!muted && onMessage)
            onMessage(text);
    };

    const std::uint32_t firmware = m_snapshot.firmware.load();
    QStringList names;
    for (const CDbField& field : CMeasureDb::columns())
        names << field.name;

    bool started = false;
    bool failed = names.size() != CMeasureDb::kColumnCount;
    bool running = !failed;

    // Opens the day's file the way every file of a run is opened; false (the message given) when the
    // folder, the file or its table cannot be prepared.
    const auto openDayFile = [&db](const QString& path) {
        return db.setPath(path) && db.open(true) == CMeasureDb::kOk && db.checkTable(true) == CMeasureDb::kOk;
    };
    // Stores a row in the file at the day's path. The engine goes on writing into a file that was deleted
    // or replaced, where nobody will find the rows, so the file is looked at before and after the append:
    // a row that may have gone into a vanished file goes again into the file now at the path, made anew
    // when it is missing; when that file cannot be prepared, the run has failed.
    const auto store = [&](const std::vector<CDbValue>& row) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!db.stillAtPath()) {
                const QString path = db.fullPath();
                db.closeVanished();
                if (!openDayFile(path)) {
                    failed = true;
                    return false;
                }
            }
            muted = appendFailedBefore;
            appendFailedBefore = db.appendRow(names, row) != CMeasureDb::kOk;
            muted = false;
            if (db.stillAtPath())
                return !appendFailedBefore;
        }
        return false;
    };

    while (running) {
        const QDateTime now = m_clock.localNow();
        if (db.isOpen() && db.fileName() != CMeasureDb::dayBaseName(now.date())) {
            db.close(); // a new day has begun: its file is opened on the next pass
            continue;
        }
        if (!db.isOpen()) {
            const QString configured = folder.isEmpty() ? m_settings.db_new_path() : folder;
            const QString dayFolder = configured.isEmpty() ? AppPaths::defaultDatabaseFolder() : configured;
            if (!openDayFile(QDir(dayFolder).filePath(CMeasureDb::dayFileName(now.date())))) {
                failed = true;
                break;
            }
        }
        const int periodSeconds = std::max(1, m_settings.db_dwTime.load());
        const std::int64_t deadline = m_clock.tickMs() + std::int64_t(periodSeconds) * 1000;

        QString event;
        if (!stopRequested()) {
            if (!started)
                event = kEventStart;
            started = true;
        } else {
            if (started)
                event = kEventStop;
            started = false;
            running = false;
        }
        const std::vector<CDbValue> row = DbRow::build(m_snapshot, firmware, now, event);
        if (qsizetype(row.size()) != names.size()) {
            failed = true;
            break;
        }
        if (!store(row))
            m_lostRows.fetch_add(1);
        if (failed)
            break;

        // A stop request ends the wait at once: the closing row carries the time of the stop, and
        // whoever stops the logger is not kept waiting for the rest of the period.
        if (running)
            waitUntil(deadline);
    }
    db.close();

    if (failed) {
        report(LoggerState::Failed);
        while (!stopRequested())
            waitUntil(std::numeric_limits<std::int64_t>::max());
    }
    m_finished.store(true);
    report(LoggerState::Ended);
    m_alive.store(0);
}
