// The viewer on a file that a logger of the same process is writing. On Linux closing any descriptor
// of a file drops every POSIX lock the process holds on it, so a viewer that opened the file beside the
// engine (to look at its header, copy it, size it) would silently take the logger's locks away; the next
// program to close the file would then delete the write-ahead log the logger still writes into. Each of
// the viewer's operations runs here on such a file, and another process checks after each one that the
// logger's lock is still in place. Deleting the file is refused while the logger has it open.
#include "database/ui/db_dialog.h"

#include "core/language.h"
#include "core/settings.h"
#include "database/store/db_file_format.h"
#include "database/viewer_model/viewer_model.h"
#include "db_files.h"
#include "widgets/vxmsg.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The engine's lock bytes on Unix: a shared lock is a read lock on this range.
constexpr off_t kSharedFirst = 0x40000002;
constexpr off_t kSharedSize = 510;

// Asks from a child process (whose own descriptor cannot disturb ours) whether this process holds a
// shared lock on the file. The child only makes system calls, as a child of a threaded process must.
bool sharedLockHeld(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = kSharedFirst;
        probe.l_len = kSharedSize;
        const bool held =
            fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_RDLCK && probe.l_pid == self;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SharedFileTest : public ::testing::Test {
  protected:
    SharedFileTest()
        : settings(dir.filePath("settings.ini")),
          hook([this](const QString& text, const QString&, VxButtons buttons) {
              messages << text;
              return buttons == VxButtons::YesNo ? VxAnswer::Yes : VxAnswer::Ok;
          }) {
        CLanguage::set(CLanguage::kEnglish);
        settings.set_db_new_path(dir.path());
    }

    // The logger's side: the file open for logging, in write-ahead-log mode, with a few rows.
    void startLogging() {
        ASSERT_TRUE(logger.setPath(live));
        ASSERT_EQ(logger.open(true), CMeasureDb::kOk);
        ASSERT_EQ(logger.checkTable(true), CMeasureDb::kOk);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(
                logger.appendRow({"Time", "Event", "phacur"}, {at(2024, 3, 7, 10, 0, i / 2), "", double(i)}),
                CMeasureDb::kOk);
    }
    std::unique_ptr<CDBDialog> makeViewer() {
        auto viewer = std::make_unique<CDBDialog>(settings);
        viewer->confirm = [](QWidget*) { return true; };
        viewer->chooseExportFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            return exportTarget;
        };
        viewer->show();
        return viewer;
    }
    static int rowOf(CDBDialog& viewer, const QString& name) {
        const auto found = viewer.fileList()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? -1 : viewer.fileList()->indexOfTopLevelItem(found.front());
    }
    static void selectRow(CDBDialog& viewer, const QString& name) {
        viewer.fileList()->setCurrentItem(viewer.fileList()->topLevelItem(rowOf(viewer, name)));
    }

    QTemporaryDir dir;
    const QString name = QStringLiteral("VX742_db(07032024).mdb");
    const QString live = dir.filePath(name);
    CSettings settings;
    QString exportTarget = dir.filePath("export.csv");
    QStringList messages;
    VxMessageHookScope hook;
    CMeasureDb logger;
};

TEST_F(SharedFileTest, NoOperationOfTheViewerTakesTheLoggersLocks) {
    startLogging();
    ASSERT_TRUE(sharedLockHeld(live)) << "the logger's own lock is not where the check looks";
    auto viewer = makeViewer();
    const int phacur = CMeasureDb::columnIndex("phacur") - 1; // series lists start after Time and Event

    const struct {
        const char* operation;
        std::function<void()> run;
    } operations[] = {
        {"format check", [&] { EXPECT_EQ(dbFileFormatOf(live), DbFileFormat::Sqlite); }},
        {"listing with sizes", [&] { EXPECT_TRUE(viewer->listFiles(dir.path())); }},
        {"open",
         [&] {
             viewer->openFileRow(rowOf(*viewer, name));
             EXPECT_TRUE(viewer->fileOpen());
         }},
        {"series", [&] { viewer->seriesList(0)->setCurrentIndex(phacur); }},
        {"refresh", [&] { viewer->onRefresh(); }},
        {"backup",
         [&] {
             viewer->onBackup();
             EXPECT_TRUE(QFile::exists(dir.filePath("732024-732024.mdb")));
         }},
        {"CSV export",
         [&] {
             viewer->onExportCsv();
             EXPECT_TRUE(QFile::exists(dir.filePath("export.csv")));
         }},
        {"CSV and picture export onto the database file (refused)",
         [&] {
             exportTarget = live;
             messages.clear();
             viewer->onExportCsv();
             viewer->onExportPng();
             exportTarget = dir.filePath("export.csv");
             EXPECT_EQ(messages.size(), 2);
             EXPECT_EQ(dbFileFormatOf(live), DbFileFormat::Sqlite);
         }},
        {"delete (refused)",
         [&] {
             selectRow(*viewer, name);
             viewer->onDelete();
         }},
        {"close", [&] { viewer->close(); }},
    };
    for (const auto& op : operations) {
        op.run();
        EXPECT_TRUE(sharedLockHeld(live)) << "after " << op.operation;
    }
    EXPECT_TRUE(QFile::exists(live));
}

TEST_F(SharedFileTest, DeleteRefusesTheFileTheLoggerHasOpen) {
    startLogging();
    auto viewer = makeViewer();
    viewer->openFileRow(rowOf(*viewer, name)); // open in the viewer as well: the viewer lets go of it first
    ASSERT_TRUE(viewer->fileOpen());
    selectRow(*viewer, name);
    viewer->onDelete();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Can not delete file.")) << messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(live + "-wal"));
    EXPECT_GE(rowOf(*viewer, name), 0);
    EXPECT_EQ(logger.appendRow({"Time"}, {at(2024, 3, 7, 11, 0, 0)}), CMeasureDb::kOk);

    // Once logging has stopped the same file goes.
    logger.close();
    EXPECT_FALSE(CMeasureDb::fileInUse(live));
    messages.clear();
    selectRow(*viewer, name);
    viewer->onDelete();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Database file deleted successfully.")) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(live));
}

TEST_F(SharedFileTest, TheListShowsTheRowsWaitingInTheLog) {
    startLogging();
    const qint64 file = QFileInfo(live).size(), log = QFileInfo(live + "-wal").size();
    ASSERT_GT(log, 0); // the rows have not been copied back yet
    const auto listed = listDatabaseFiles(dir.path());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().size, file + log);
    EXPECT_EQ(dbFileDataSize(live), file + log);
    EXPECT_EQ(dbFileDataSize(dir.filePath("missing.mdb")), 0);
}

} // namespace
