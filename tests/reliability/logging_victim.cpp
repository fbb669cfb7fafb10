// A logging process to be killed: runs the logging thread on a snapshot of its own and reports on stdout,
// with one write(2) per line, how many rows it has committed ("c N"). Row k carries the run number in
// U_AB and k in U_BC, so the file tells which rows of which run survived. Whatever the logger says goes
// to stdout as well: "m TEXT" for a message, "f" when it gives up (Failed).
//
//   vx_logging_victim FOLDER RUN [PERIOD_MS] [--viewer SCRATCH]
//
// PERIOD_MS is the real length of one logging second: 1000 runs on the real clock, less speeds the
// logger up so that kills land inside appends more often. The process ends by itself after 120 s.
//
// --viewer makes it a panel without a screen: beside the logger, the database viewer of the same
// process works on today's file over and over: open it, choose a series, refresh, back up (into the
// file's folder, as the viewer does), export CSV into SCRATCH and try to delete the file. Each finished
// cycle is reported as "v N"; anything the viewer should not have met as "x TEXT": a message other than
// the expected ones, a delete that was not refused, a CSV export with fewer lines than the rows counted
// just before it. VX_VIEWER_SKIP=delete,csv,backup leaves those steps out.
#include "db_dialog.h"
#include "language.h"
#include "logger.h"
#include "poll_table.h"
#include "settings.h"
#include "vxmsg.h"
#include "xlabel.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
}

QString oneLine(QString text) {
    return text.replace(u'\n', u' ').replace(u'\r', u' ');
}

// Called on the logging thread only.
void report(unsigned committed) {
    static unsigned reported = 0;
    if (committed <= reported)
        return;
    reported = committed;
    say("c " + std::to_string(committed));
}

// The database viewer's operations on today's file, one cycle per call, as a user would run them.
class ViewerCycle {
  public:
    ViewerCycle(CSettings& settings, QString dayFile, QString scratch)
        : m_viewer(settings), m_dayFile(std::move(dayFile)), m_scratch(std::move(scratch)),
          m_skip(QString::fromLocal8Bit(qgetenv("VX_VIEWER_SKIP")).split(u',', Qt::SkipEmptyParts)) {
        m_viewer.confirm = [](QWidget*) { return true; };
        m_viewer.chooseExportFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            return QDir(m_scratch).filePath(QStringLiteral("export.csv"));
        };
        setVxMessageHook([this](const QString& text, const QString&, VxButtons buttons) {
            m_messages << text;
            return buttons == VxButtons::YesNo ? VxAnswer::Yes : VxAnswer::Ok;
        });
        m_viewer.show();
    }

    void run() {
        m_messages.clear();
        const QString name = QFileInfo(m_dayFile).fileName();
        m_viewer.listFiles(m_dayFile);
        const int row = rowOf(name);
        if (row < 0)
            return problem("today's file is not listed");
        m_viewer.openFileRow(row);
        if (!m_viewer.fileOpen())
            return problem("today's file does not open: " + m_messages.join(" | "));
        m_viewer.seriesList(0)->setCurrentIndex(CMeasureDb::columnIndex(QStringLiteral("lnbvol")) - 1);
        m_viewer.onRefresh();
        const int counted = m_viewer.countLabel()->text().toInt();
        if (!skipped("backup"))
            m_viewer.onBackup();
        if (!skipped("csv")) {
            const QString csv = QDir(m_scratch).filePath(QStringLiteral("export.csv"));
            QFile::remove(csv);
            m_viewer.onExportCsv();
            QFile file(csv);
            const int lines = file.open(QIODevice::ReadOnly) ? int(file.readAll().count("\r\n")) - 1 : -1;
            if (lines < counted)
                problem(QStringLiteral("CSV export has %1 rows, the file had %2 before it")
                            .arg(lines)
                            .arg(counted));
        }
        if (!skipped("delete")) {
            m_viewer.fileList()->setCurrentItem(m_viewer.fileList()->topLevelItem(rowOf(name)));
            m_viewer.onDelete();
            if (!QFile::exists(m_dayFile))
                problem("the live file was deleted");
            if (!std::any_of(m_messages.begin(), m_messages.end(), [](const QString& t) {
                    return t.startsWith(QLatin1String("Can not delete file."));
                }))
                problem("the delete was not refused");
        }
        for (const QString& text : m_messages)
            if (!text.startsWith(QLatin1String("Backup saved successfully.")) &&
                !text.startsWith(QLatin1String("File already exists. Overwrite?")) &&
                !text.startsWith(QLatin1String("Can not delete file.")))
                problem(QStringLiteral("message: ") + text);
        say("v " + std::to_string(++m_cycles));
    }

  private:
    int rowOf(const QString& name) {
        const auto found = m_viewer.fileList()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? -1 : m_viewer.fileList()->indexOfTopLevelItem(found.front());
    }
    bool skipped(const char* step) const { return m_skip.contains(QLatin1String(step)); }
    void problem(const QString& text) { say("x " + oneLine(text).toStdString()); }

    CDBDialog m_viewer;
    QString m_dayFile;
    QString m_scratch;
    QStringList m_skip;
    QStringList m_messages;
    unsigned m_cycles = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER RUN [PERIOD_MS] [--viewer SCRATCH]\n", argv[0]);
        return 2;
    }
    QString scratch;
    for (int i = 3; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--viewer")
            scratch = QString::fromLocal8Bit(argv[i + 1]);
    std::unique_ptr<QCoreApplication> app;
    if (scratch.isEmpty())
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto run = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    const int periodMs = argc > 3 && argv[3][0] != '-' ? std::max(1, std::atoi(argv[3])) : 1000;

    CSettings settings;
    settings.set_db_new_path(folder);
    settings.db_dwTime = 1;
    CSnapshot snapshot;
    snapshot.firmware = 14;
    snapshot.setValue(U_AB, run);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::atomic<unsigned> begun{0};
    const QDate day = QDate::currentDate();
    LoggerClock clock;
    // Each row starts with a look at the local time; the row before it has been appended by then.
    clock.localNow = [&] {
        const unsigned row = begun.fetch_add(1) + 1;
        report(row - 1);
        snapshot.setValue(U_BC, row);
        // One day for the whole run: a new day would cost a look at the time without a row.
        return QDateTime(day, QTime::currentTime());
    };
    clock.tickMs = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return std::int64_t(ms) * 1000 / periodMs;
    };
    // The wait for the next period follows the append of the row.
    clock.nap = [&] {
        report(begun.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, periodMs / 20)));
    };

    CDbLogger logger(snapshot, settings, clock);
    logger.onMessage = [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        say("m " + oneLine(text).toStdString());
    };
    logger.onStateChanged = [](LoggerState state) {
        if (state == LoggerState::Failed)
            say("f");
    };
    if (!logger.start())
        return 1;
    if (scratch.isEmpty()) {
        std::this_thread::sleep_for(std::chrono::seconds(120));
    } else {
        CLanguage::set(CLanguage::kEnglish); // the viewer's messages are told apart by their texts
        ViewerCycle viewer(settings, QDir(folder).filePath(CMeasureDb::dayFileName(day)), scratch);
        // Re-armed after each cycle: the cycle's own waits run the event loop.
        QTimer cycle;
        cycle.setSingleShot(true);
        QObject::connect(&cycle, &QTimer::timeout, [&] {
            viewer.run();
            cycle.start(100);
        });
        cycle.start(0);
        QTimer::singleShot(std::chrono::seconds(120), [] { QCoreApplication::quit(); });
        app->exec();
    }
    logger.stop();
    return 0;
}
