// The viewer window on real files: opening, series, error list, go-to, the file operations and
// the toolbars' states. Message boxes and the confirmation word are answered by hooks.
#include "database/ui/db_dialog.h"

#include "chart/ui/color_button.h"
#include "chart/ui/ultra_graph.h"
#include "core/language.h"
#include "core/settings.h"
#include "database/ui/dlg_toolbar.h"
#include "database/ui/goto_dlg.h"
#include "database/viewer_model/viewer_texts.h"
#include "db_files.h"
#include "held_read.h"
#include "widgets/interface_colours.h"
#include "widgets/vxmsg.h"
#include "widgets/xlabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Shared ground for the viewer tests. Each test gets its own temporary folder holding one
// seven-row database, with settings that point there. Message boxes and the confirmation are
// answered by members of the fixture, so nothing waits for a user, and tests read `messages` to
// learn what the viewer said.
class DbDialogTest : public ::testing::Test {
  protected:
    // The members are set up in declaration order: the folder first, because the settings path
    // comes from it, and the message hook last, because its lambda uses `messages` and `answer`.
    // Rows carry time, event, current of phase A and alarm word.
    DbDialogTest()
        : settings(dir.filePath("settings.ini")),
          hook([this](const QString& text, const QString&, VxButtons buttons) {
              messages << text;
              // Only a Yes/No box gets the configurable answer. Other boxes are closed with Ok, so
              // a test that changes `answer` affects questions and not plain notices.
              return buttons == VxButtons::YesNo ? answer : VxAnswer::Ok;
          }) {
        // The language is global to the program, so it is set here for each test, before a window
        // builds its texts. Tests that switch to Russian set English again at their end.
        CLanguage::set(CLanguage::kEnglish);
        settings.set_db_new_path(dir.path());
        // Two days; on 7 March two sessions and alarm words 0, 5, 5, 4, 6.
        writeDatabase(file("VX742_db(07032024).mdb"), {{at(2024, 3, 6, 23, 0, 0), "EVENT_START", 1.0, 1},
                                                       {at(2024, 3, 6, 23, 0, 1), "EVENT_STOP", 2.0, 1},
                                                       {at(2024, 3, 7, 10, 0, 0), "EVENT_START", 5.0, 0},
                                                       {at(2024, 3, 7, 10, 0, 1), "", 6.0, 5},
                                                       {at(2024, 3, 7, 10, 0, 2), "EVENT_STOP", 7.0, 5},
                                                       {at(2024, 3, 7, 12, 0, 0), "EVENT_START", 8.0, 4},
                                                       {at(2024, 3, 7, 12, 0, 1), "", 9.0, 6}});
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // The folder is listed while the window is built, so a test must write its extra files before
    // calling this. The confirmation lambda reads `confirmed` when it is asked, which lets a test
    // refuse first and agree later with the same viewer.
    std::unique_ptr<CDBDialog> makeViewer() {
        auto viewer = std::make_unique<CDBDialog>(settings);
        viewer->confirm = [this](QWidget*) { return confirmed; };
        viewer->show();
        return viewer;
    }
    // Gives -1 when the name is not listed. The match is on the whole text of column 0, so a
    // backup or a file of another day is not taken by mistake.
    int rowOf(CDBDialog& viewer, const QString& name) {
        const auto found = viewer.fileList()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? -1 : viewer.fileList()->indexOfTopLevelItem(found.front());
    }
    // A failed ASSERT here only leaves this helper, not the calling test, which then runs on with
    // no file open. The first failure in the log is therefore the one to look at.
    void openDay(CDBDialog& viewer) {
        const int row = rowOf(viewer, "VX742_db(07032024).mdb");
        ASSERT_GE(row, 0);
        viewer.openFileRow(row);
        ASSERT_TRUE(viewer.fileOpen());
    }

    // Must stay the first member: it is destroyed last, and its destructor removes the folder with
    // the databases and exports a test left there.
    QTemporaryDir dir;
    CSettings settings;
    QStringList messages;
    VxAnswer answer = VxAnswer::Yes;
    bool confirmed = true;
    // Must stay the last member, so that it is destroyed first and no box can reach the lambda
    // after `messages` and `answer` are gone.
    VxMessageHookScope hook;
};

TEST_F(DbDialogTest, OpensWithNoFileAndTheFolderListed) {
    auto viewer = makeViewer();
    EXPECT_EQ(viewer->windowTitle(), S(Str::DatabaseTitle));
    EXPECT_EQ(viewer->fileList()->topLevelItemCount(), 1);
    EXPECT_FALSE(viewer->fileOpen());
    EXPECT_FALSE(viewer->infoEnabled());
    // These commands act on the chart's own setup and work without data. Those in the next loop
    // need a time range to move in, so they stay disabled until a file is open.
    for (int c : {CDBDialog::CmdSettings, CDBDialog::CmdCursor, CDBDialog::CmdManualLimit})
        EXPECT_TRUE(viewer->chartToolBar()->commandEnabled(c)) << c;
    for (int c : {CDBDialog::CmdGoTo, CDBDialog::CmdZoomIn, CDBDialog::CmdZoomRect})
        EXPECT_FALSE(viewer->chartToolBar()->commandEnabled(c)) << c;
    EXPECT_TRUE(viewer->dbToolBar()->commandEnabled(CDBDialog::CmdOtherFolder));
    EXPECT_FALSE(viewer->dbToolBar()->commandEnabled(CDBDialog::CmdRefresh));
    // Tool tips are looked up by position in the bar and not by command, so inserting or moving a
    // button shifts the numbers used here and in the export test.
    EXPECT_EQ(viewer->dbToolBar()->toolTipAt(3), S(Str::ClearDatabaseTip));
    EXPECT_EQ(viewer->chartToolBar()->toolTipAt(0), S(Str::ChartSettingsTip));
    EXPECT_EQ(viewer->seriesList(0)->count(), 37); // "No" and the 36 captioned columns
    EXPECT_EQ(viewer->seriesList(0)->itemText(1), S(Str::SeriesActiveEnergyA));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DbDialogTest, OpeningShowsTheLastDayWithItsAlarms) {
    auto viewer = makeViewer();
    openDay(*viewer);
    EXPECT_EQ(viewer->countLabel()->text(), "7");
    EXPECT_EQ(viewer->firstLabel()->text(), "06.03.2024 / 23:00:00");
    EXPECT_EQ(viewer->lastLabel()->text(), "07.03.2024 / 12:00:01");
    // Both pickers start on the day of the last record, not on the whole file. The earliest date
    // they allow comes from the first record, 6 March, so the user can widen the range back to it.
    EXPECT_EQ(viewer->fromDate()->date(), QDate(2024, 3, 7));
    EXPECT_EQ(viewer->toDate()->date(), QDate(2024, 3, 7));
    EXPECT_EQ(viewer->fromDate()->minimumDate(), QDate(2024, 3, 6));
    EXPECT_EQ(viewer->chart()->view().timeMinimum(), DayCount::fromDate(QDate(2024, 3, 7)));
    EXPECT_TRUE(viewer->infoEnabled());
    EXPECT_TRUE(viewer->chartToolBar()->commandEnabled(CDBDialog::CmdZoomIn));
    EXPECT_TRUE(viewer->dbToolBar()->commandEnabled(CDBDialog::CmdDelete));
    // 7 March only: the word 1 of 6 March is not in the range, so 0,5,5,4,6 gives bits 0, 2 and 1
    ASSERT_EQ(viewer->errorItems().size(), 3u);
    EXPECT_EQ(viewer->errorItems()[2].bit, "1");
    // The group title carries the number of alarms in the chosen range, so it has to follow the
    // list whenever that is read again.
    EXPECT_EQ(viewer->errorGroup()->title(), S(Str::AlarmListTitle) + " [3]");
    EXPECT_EQ(viewer->seriesList(0)->currentIndex(), 0);
}

TEST_F(DbDialogTest, ChoosingAQuantityDrawsItWithSessionBreaks) {
    auto viewer = makeViewer();
    openDay(*viewer);
    // The row is found by its caption, so the test does not depend on the order of the list.
    // findText gives -1 when nothing matches, and 0 is the "No" entry, hence the check for more
    // than 0.
    const int phacur = viewer->seriesList(0)->findText(S(Str::SeriesCurrentA));
    ASSERT_GT(phacur, 0);
    viewer->seriesList(0)->setCurrentIndex(phacur);
    const auto& points = viewer->chart()->series(0).points();
    ASSERT_EQ(points.size(), 7u); // 5 rows of 7 March and the two zero points of the break
    // The points run 5, 6, 7, 0, 0, 8, 9. The two zeros stand between EVENT_STOP at 10:00:02 and
    // EVENT_START at 12:00, so the line drops to zero between sessions instead of joining 7 to 8.
    EXPECT_EQ(points[3].value, 0.0);
    EXPECT_EQ(points[4].value, 0.0);
    EXPECT_EQ(viewer->chart()->view().valueMaximum(), 9.0);
    // moving the from-date back widens the time axis, without reading again
    viewer->fromDate()->setDate(QDate(2024, 3, 6));
    EXPECT_EQ(viewer->chart()->view().timeMinimum(), DayCount::fromDate(QDate(2024, 3, 6)));
    EXPECT_EQ(viewer->chart()->series(0).points().size(), 7u);
    // Only the refresh reads the wider range: seven rows plus two breaks of two zero points each
    // make 11. The alarm words are now 1, 1, 0, 5, 5, 4, 6. Bit 0 is raised twice, since the word
    // 0 between clears it, and bits 2 and 1 once each, which makes four rows.
    viewer->onRefresh();
    EXPECT_EQ(viewer->chart()->series(0).points().size(), 11u); // 6 March's session and one more break
    EXPECT_EQ(viewer->errorItems().size(), 4u);                 // the word 1 of 6 March now counts
    viewer->seriesList(0)->setCurrentIndex(0);
    EXPECT_TRUE(viewer->chart()->series(0).points().empty());
    EXPECT_TRUE(messages.isEmpty());
}

// A refresh shows the rows a logger added since the file was opened: the count, the last record,
// the points and the alarms; with nothing added it shows the same again.
TEST_F(DbDialogTest, RefreshShowsWhatTheLoggerAddedMeanwhile) {
    auto viewer = makeViewer();
    openDay(*viewer);
    viewer->seriesList(0)->setCurrentIndex(viewer->seriesList(0)->findText(S(Str::SeriesCurrentA)));
    viewer->onRefresh();
    ASSERT_EQ(viewer->chart()->series(0).points().size(), 7u);
    ASSERT_EQ(viewer->errorItems().size(), 3u);
    // A second connection writes to the file while the viewer still has it open, as a running
    // logger would. The refresh must therefore fetch the rows afresh and not rely on what was read
    // at opening.
    CMeasureDb logger;
    ASSERT_TRUE(logger.setPath(file("VX742_db(07032024).mdb")));
    ASSERT_EQ(logger.open(true), CMeasureDb::kOk);
    ASSERT_EQ(logger.checkTable(true), CMeasureDb::kOk);
    // Names and values are paired by position. The event is empty, so the row continues the
    // session begun at 12:00:00 and adds a single point with no break: 7 points become 8.
    ASSERT_EQ(logger.appendRow({"Time", "Event", "phacur", "device_errors"},
                               {at(2024, 3, 7, 12, 0, 2), QString(), 10.0, std::int64_t(15)}),
              CMeasureDb::kOk);
    viewer->onRefresh();
    EXPECT_EQ(viewer->countLabel()->text(), "8");
    EXPECT_EQ(viewer->lastLabel()->text(), "07.03.2024 / 12:00:02");
    ASSERT_EQ(viewer->chart()->series(0).points().size(), 8u);
    EXPECT_EQ(viewer->chart()->series(0).points().back().value, 10.0);
    EXPECT_EQ(viewer->chart()->view().valueMaximum(), 10.0);
    EXPECT_EQ(viewer->errorItems().size(), 5u); // 6 -> 15 raises bits 0 and 3
    // A second refresh with nothing new guards against rows being added to those already held:
    // points and alarms must be replaced, not doubled.
    viewer->onRefresh();
    EXPECT_EQ(viewer->countLabel()->text(), "8");
    EXPECT_EQ(viewer->chart()->series(0).points().size(), 8u);
    EXPECT_EQ(viewer->errorItems().size(), 5u);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DbDialogTest, GoToAndErrorRowDoubleClick) {
    auto viewer = makeViewer();
    openDay(*viewer);
    // An empty time stands for text that names no real date. It gets the same message as 9 March,
    // which is a real date but lies after the last record.
    viewer->goToTime(std::nullopt); // 31 February
    viewer->goToTime(DayCount::fromDate(QDate(2024, 3, 9)));
    EXPECT_EQ(messages, QStringList({S(Str::PositionNotFound), S(Str::PositionNotFound)}));
    viewer->goToTime(DayCount::fromDateTime(at(2024, 3, 7, 10, 0, 0)));
    // Still two messages: a time that matches a record is found without a word, and going there
    // switches the cursor on.
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(viewer->chart()->cursorOn());
    // The cursor was on from the go-to, so it is toggled first. Otherwise the check after the
    // double click would pass even if the click did nothing.
    viewer->chart()->ToggleCursor();
    viewer->errorRowActivated(2);
    EXPECT_TRUE(viewer->chart()->cursorOn());
    const auto& v = viewer->chart()->view();
    // Row 2 is bit 1, raised by the change from word 4 to word 6 at 12:00:01. The cursor sits on a
    // whole pixel, so its time can only be compared to within the time one tick covers.
    EXPECT_NEAR(v.xToTime(viewer->chart()->cursorPoint().x()),
                DayCount::fromDateTime(at(2024, 3, 7, 12, 0, 1)), v.timeUnitsPerTick());
}

TEST_F(DbDialogTest, DeletingTheOpenFileClosesItFirst) {
    auto viewer = makeViewer();
    openDay(*viewer);
    QTreeWidget* list = viewer->fileList();
    // The delete works on the row selected in the list, so the open file has to be made current
    // first.
    list->setCurrentItem(list->topLevelItem(rowOf(*viewer, "VX742_db(07032024).mdb")));
    confirmed = false;
    viewer->onDelete();
    EXPECT_TRUE(viewer->fileOpen());
    // After a refusal the file is still open but the Delete button is disabled. The second attempt
    // calls onDelete directly and so does not depend on the button's state.
    EXPECT_FALSE(viewer->dbToolBar()->commandEnabled(CDBDialog::CmdDelete));
    confirmed = true;
    viewer->onDelete();
    EXPECT_FALSE(viewer->fileOpen());
    EXPECT_FALSE(QFile::exists(file("VX742_db(07032024).mdb")));
    // The companion file with the -wal suffix has to go as well, or it would be left behind
    // without the database it belongs to.
    EXPECT_FALSE(QFile::exists(file("VX742_db(07032024).mdb-wal")));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(viewer->infoEnabled());
    EXPECT_TRUE(viewer->errorItems().empty());
    EXPECT_FALSE(viewer->chartToolBar()->commandEnabled(CDBDialog::CmdZoomIn));
    // One message in all: the refused attempt said nothing, and the confirmation is asked through
    // `confirm`, not through a message box.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Database file deleted successfully.")) << messages[0].toStdString();
}

TEST_F(DbDialogTest, BackupAsksBeforeOverwriting) {
    auto viewer = makeViewer();
    openDay(*viewer);
    viewer->onBackup();
    // The copy is named after the first and last record dates, written without leading zeros or
    // separators: 6.3.2024 and 7.3.2024 give 632024-732024. A second backup of unchanged data
    // therefore gets the same name, which is what leads to the question below.
    const QString copy = file("632024-732024.mdb");
    ASSERT_TRUE(QFile::exists(copy));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Backup saved successfully.")) << messages[0].toStdString();
    EXPECT_EQ(rowOf(*viewer, "632024-732024.mdb") >= 0, true); // listed again
    const auto stamp = QFileInfo(copy).lastModified();
    answer = VxAnswer::No;
    viewer->onBackup();
    // Just the question is added. After a No there is neither a success nor a failure message, and
    // the unchanged time stamp shows that the first copy was not written again.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("File already exists. Overwrite?"));
    EXPECT_EQ(QFileInfo(copy).lastModified(), stamp);
}

TEST_F(DbDialogTest, ClearEmptiesTheTableAndClosesTheFile) {
    auto viewer = makeViewer();
    openDay(*viewer);
    // A quantity is chosen in the second row so that the test can see it fall back to "No" and
    // lose its points when the file closes.
    viewer->seriesList(1)->setCurrentIndex(1);
    confirmed = false;
    viewer->onClear();
    EXPECT_TRUE(viewer->fileOpen());
    confirmed = true;
    viewer->onClear();
    EXPECT_FALSE(viewer->fileOpen());
    EXPECT_FALSE(viewer->infoEnabled());
    EXPECT_EQ(viewer->seriesList(1)->currentIndex(), 0);
    EXPECT_TRUE(viewer->chart()->series(1).points().empty());
    // The table is counted through a separate connection, after the viewer has closed the file, so
    // the result comes from the disk and not from the window's own state.
    CMeasureDb db;
    ASSERT_TRUE(db.setPath(file("VX742_db(07032024).mdb")));
    ASSERT_EQ(db.open(false), CMeasureDb::kOk);
    // Starts at -1 so that a count that was never filled in cannot pass for an empty table.
    int count = -1;
    EXPECT_EQ(db.countRows(count), CMeasureDb::kOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(viewer->fileList()->topLevelItemCount(), 1); // the file stays listed
    viewer->onRefresh();                                   // no file open: nothing
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DbDialogTest, BadFilesLeaveTheViewerUsableAndSayWhy) {
    {
        QFile junk(file("junk.mdb"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    {
        CMeasureDb db; // a database without the table
        ASSERT_TRUE(db.setPath(file("empty.mdb")));
        // Opening with true creates the missing file. checkTable is not called, so the database is
        // valid but lacks the table, and this fails at a later point than the junk file does.
        ASSERT_EQ(db.open(true), CMeasureDb::kOk);
    }
    auto viewer = makeViewer();
    openDay(*viewer);
    // A good file is open at this moment. Choosing another closes it even when the new one cannot
    // be read, so the viewer ends with no file open and does not fall back to the previous one.
    viewer->openFileRow(rowOf(*viewer, "junk.mdb"));
    EXPECT_FALSE(viewer->fileOpen());
    EXPECT_FALSE(viewer->infoEnabled());
    EXPECT_FALSE(viewer->dbToolBar()->commandEnabled(CDBDialog::CmdRefresh));
    ASSERT_EQ(messages.size(), 1);
    viewer->openFileRow(rowOf(*viewer, "empty.mdb"));
    EXPECT_FALSE(viewer->fileOpen());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Cannot open table ('VX742_table')")) << messages[1].toStdString();
    openDay(*viewer); // still usable
    EXPECT_EQ(viewer->countLabel()->text(), "7");
}

TEST_F(DbDialogTest, EmptyTableOpensWithNoDates) {
    writeDatabase(file("VX742_db(01012025).mdb"), {});
    auto viewer = makeViewer();
    viewer->openFileRow(rowOf(*viewer, "VX742_db(01012025).mdb"));
    // A table without rows is not an error: the file counts as open and the record count reads 0,
    // but there is no first record to show a time for.
    EXPECT_TRUE(viewer->fileOpen());
    EXPECT_EQ(viewer->countLabel()->text(), "0");
    EXPECT_EQ(viewer->firstLabel()->text(), "");
    viewer->seriesList(0)->setCurrentIndex(3);
    EXPECT_TRUE(viewer->chart()->series(0).points().empty());
    viewer->onBackup(); // no dates to name the copy after
    // The only message is the one from the backup, so opening the empty table and choosing a
    // quantity in it passed without complaint.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Unable to save a backup copy"));
}

TEST_F(DbDialogTest, FolderWithoutDatabaseFilesEmptiesTheList) {
    auto viewer = makeViewer();
    openDay(*viewer);
    viewer->seriesList(0)->setCurrentIndex(2);
    QTemporaryDir other;
    // False means that no database files were found. The list is emptied all the same and the
    // folder becomes the current one, kept with a slash at its end.
    EXPECT_FALSE(viewer->listFiles(other.path()));
    EXPECT_EQ(viewer->fileList()->topLevelItemCount(), 0);
    EXPECT_EQ(viewer->currentFolder(), other.path() + "/");
    // Stands in for the file dialog. The user points at a file, but what the command takes from it
    // is the folder to list.
    viewer->chooseDatabaseFile = [this](QWidget*) { return file("VX742_db(07032024).mdb"); };
    viewer->onCommand(CDBDialog::CmdOtherFolder);
    EXPECT_EQ(viewer->fileList()->topLevelItemCount(), 1);
    EXPECT_TRUE(viewer->fileOpen()); // the open file stays open
    // Changing the folder resets the series choice and disables the info part, although the
    // earlier file is still open.
    EXPECT_EQ(viewer->seriesList(0)->currentIndex(), 0);
    EXPECT_FALSE(viewer->infoEnabled());
}

TEST_F(DbDialogTest, ExportButtonsOnlyWhileAFileIsOpen) {
    auto viewer = makeViewer();
    CDlgToolBar* bar = viewer->dbToolBar();
    EXPECT_EQ(bar->toolTipAt(5), viewerText(ViewerText::ExportCsvTip));
    EXPECT_EQ(bar->toolTipAt(6), viewerText(ViewerText::ExportPngTip));
    for (int c : {CDBDialog::CmdExportCsv, CDBDialog::CmdExportPng})
        EXPECT_FALSE(bar->commandEnabled(c)) << c;
    openDay(*viewer);
    for (int c : {CDBDialog::CmdExportCsv, CDBDialog::CmdExportPng, CDBDialog::CmdClear})
        EXPECT_TRUE(bar->commandEnabled(c)) << c;
    // Clearing also closes the file, so the export buttons must go off together with it.
    viewer->onClear();
    for (int c : {CDBDialog::CmdExportCsv, CDBDialog::CmdExportPng})
        EXPECT_FALSE(bar->commandEnabled(c)) << c;
}

TEST_F(DbDialogTest, CsvExportHoldsTheSwitchedOnSeriesOfTheChosenDates) {
    auto viewer = makeViewer();
    openDay(*viewer);
    QStringList suggested;
    // Replaces the save dialog and notes the offered name and filter. An empty `suggested` then
    // proves that the dialog was not reached when there was nothing to export.
    viewer->chooseExportFile = [&](QWidget*, const QString&, const QString& offer, const QString& filter) {
        suggested << offer << filter;
        return file("day.csv");
    };
    viewer->onExportCsv(); // nothing chosen yet
    EXPECT_EQ(messages, QStringList{viewerText(ViewerText::NoSeriesToExport)});
    EXPECT_TRUE(suggested.isEmpty());

    viewer->seriesList(0)->setCurrentIndex(viewer->seriesList(0)->findText(S(Str::SeriesCurrentA))); // phacur
    viewer->seriesList(1)->setCurrentIndex(
        viewer->seriesList(1)->findText(S(Str::SeriesFrequency))); // freq: never stored
    viewer->seriesList(2)->setCurrentIndex(viewer->seriesList(2)->findText(S(Str::SeriesCurrentB)));
    viewer->seriesCheck(2)->setChecked(false); // switched off: not exported
    viewer->onCommand(CDBDialog::CmdExportCsv);
    // The offered name is that of the open database with its ending changed to csv, in the same
    // folder.
    EXPECT_EQ(suggested, QStringList({file("VX742_db(07032024).csv"), viewerText(ViewerText::CsvFilter)}));
    QFile csv(file("day.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark and ends its lines with CRLF. Captions
    // holding commas are quoted. Frequency was never stored, so its column is there but blank,
    // which leaves the comma at each row's end. Current B is switched off and has no column, and
    // the zero points drawn between sessions are not exported.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()),
              QString::fromUtf8("\xEF\xBB\xBF") +
                  "Time,\"Phase A - Value of current, iF1, A\",\"Frequence, FFF, Hz\"\r\n"
                  "2024-03-07 10:00:00,5,\r\n"
                  "2024-03-07 10:00:01,6,\r\n"
                  "2024-03-07 10:00:02,7,\r\n"
                  "2024-03-07 12:00:00,8,\r\n"
                  "2024-03-07 12:00:01,9,\r\n");
    csv.close();

    // The pickers' dates, not what the chart last read; a file that cannot be written is reported.
    viewer->fromDate()->setDate(QDate(2024, 3, 6));
    // With frequency switched off only the current of phase A is left, so the rows below end right
    // after its value, with no trailing comma.
    viewer->seriesCheck(1)->setChecked(false);
    viewer->chooseExportFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return file("no/such/folder/day.csv");
    };
    messages.clear();
    viewer->onExportCsv();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Unable to save the file.")) << messages[0].toStdString();
    viewer->chooseExportFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        return file("two-days.csv");
    };
    viewer->onExportCsv();
    QFile twoDays(file("two-days.csv"));
    ASSERT_TRUE(twoDays.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each line, which is why the
    // expected row ends with it.
    const QList<QByteArray> lines = twoDays.readAll().split('\n');
    ASSERT_EQ(lines.size(), 9); // header, 7 rows, and nothing after the last CRLF
    EXPECT_EQ(lines[1], "2024-03-06 23:00:00,1\r");
}

TEST_F(DbDialogTest, PngExportIsWhatTheChartShows) {
    auto viewer = makeViewer();
    openDay(*viewer);
    viewer->seriesList(0)->setCurrentIndex(viewer->seriesList(0)->findText(S(Str::SeriesCurrentA)));
    viewer->goToTime(DayCount::fromDateTime(at(2024, 3, 7, 10, 0, 1))); // the cursor and its box show too
    QStringList suggested;
    viewer->chooseExportFile = [&](QWidget*, const QString&, const QString& offer, const QString&) {
        suggested << offer;
        return file("chart.png");
    };
    viewer->onCommand(CDBDialog::CmdExportPng);
    EXPECT_EQ(suggested, QStringList{file("VX742_db(07032024).png")});
    const QImage saved(file("chart.png"));
    ASSERT_FALSE(saved.isNull());
    const QImage shown = viewer->chart()->frame();
    // Makes sure that the cursor really is drawn over the chart. Without this, a picture saved
    // from the bare body could pass the comparison below.
    EXPECT_NE(shown, viewer->chart()->body()); // the overlay is part of it
    EXPECT_EQ(saved.size(), shown.size());
    // Both pictures are brought to one pixel format first, because a PNG read back may use another
    // format than the frame, and QImage treats different formats as unequal.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DbDialogTest, AlarmMarksOnTheChartGoWhereTheirRowsGo) {
    auto viewer = makeViewer();
    openDay(*viewer);
    CUltraGraph* chart = viewer->chart();
    const auto& rows = viewer->errorItems();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(chart->markTimes().size(), 3u);
    // Marks and list rows share one order, so the index of a mark is also the index of its row.
    // The click further down relies on this to select row 2.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(chart->markTimes()[i], rows[i].when);

    const CUltraGraphView& v = chart->view();
    // markX can come back empty, so it may be dereferenced only for a time in view. All three
    // alarms are on 7 March, the day shown. The point lies 3 pixels above the bottom of the plot,
    // where the mark is hit.
    const QPoint onMark(*v.markX(rows[2].when), v.plotBottom() - 3);
    const QString tip = chart->markToolTip(onMark);
    EXPECT_TRUE(tip.contains(rows[2].code) && tip.contains(rows[2].name) && tip.contains(rows[2].time))
        << tip.toStdString();
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, onMark);
    EXPECT_TRUE(chart->cursorOn());
    EXPECT_NEAR(v.xToTime(chart->cursorPoint().x()), rows[2].when, v.timeUnitsPerTick());
    EXPECT_EQ(viewer->findChild<QTreeView*>("errorList")->currentIndex().row(), 2);

    viewer->onClear(); // no rows, no marks
    EXPECT_TRUE(chart->markTimes().empty());
}

TEST_F(DbDialogTest, SeriesRowsSwitchVisibilityAndColour) {
    auto viewer = makeViewer();
    viewer->seriesCheck(2)->setChecked(false);
    EXPECT_FALSE(viewer->seriesList(2)->isEnabled());
    EXPECT_EQ(viewer->chart()->series(2).visible(), 0);
    // Emits the signal a colour choice would send, without opening a colour dialog. Rows are
    // counted from 0 here but from 1 in the settings, so row 2 is stored in db_grp_color_3.
    emit viewer->seriesColour(2)->colorChosen(0x123456);
    EXPECT_EQ(settings.db_grp_color_3.load(), 0x123456u);
    EXPECT_EQ(viewer->chart()->series(2).color(), 0x123456u);
    EXPECT_TRUE(settings.changed());
}

// The lists' selections are readable in the interface colours, and the calendars speak the program's
// language.
TEST_F(DbDialogTest, SelectionsReadableAndCalendarsInTheProgramsLanguage) {
    // The colours and the language are set before the window is made, because it takes its
    // palettes and calendar language from them while being built.
    settings.gdi_color_bk = 0xD2DBD5;
    settings.gdi_color_text = 0x000000;
    CLanguage::set(CLanguage::kRussian);
    auto viewer = makeViewer();
    for (QAbstractItemView* list :
         {static_cast<QAbstractItemView*>(viewer->fileList()),
          static_cast<QAbstractItemView*>(viewer->findChild<QTreeView*>("errorList"))})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            EXPECT_GE(contrastRatio(list->palette().color(group, QPalette::Highlight),
                                    list->palette().color(group, QPalette::HighlightedText)),
                      4.5)
                << list->objectName().toStdString();
    EXPECT_EQ(viewer->fromDate()->locale().language(), QLocale::Russian);
    CLanguage::set(CLanguage::kEnglish);
}

// Runs `step` with the viewer's reads held and Cancel pressed as soon as the wait window offers it.
void cancelReadsOf(CDBDialog& viewer, const std::function<void()>& step) {
    // The replacement reader keeps the read from finishing by itself, so there is time for the
    // wait window to appear and offer Cancel.
    viewer.seriesReader = [](const QStringList& columns, bool withErrors, ReadProgress* progress) {
        return std::make_unique<HeldRead>(columns, withErrors, progress, 1);
    };
    // The step does not return until its read has ended, so Cancel cannot be pressed by a line
    // after it. The timer fires from the event loop running inside the step and looks through the
    // top-level windows until the button is both visible and enabled.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("cancelRead"));
                cancel && cancel->isVisible() && cancel->isEnabled())
                cancel->click();
    });
    watch.start(10);
    step();
    watch.stop();
    // Gives the viewer its normal reader back, so that later choices in the same test really read
    // the file.
    viewer.seriesReader = nullptr;
}

// A read stopped with Cancel is dropped: the chart and the lists show what they showed before, so no
// list names a quantity of which only a part is drawn, and a file stopped while opening stays closed.
TEST_F(DbDialogTest, CancelledReadsAreDropped) {
    auto viewer = makeViewer();
    openDay(*viewer);
    QComboBox* list = viewer->seriesList(0);
    const int current = list->findText(S(Str::SeriesCurrentA));
    const int otherPhase = list->findText(S(Str::SeriesCurrentB));
    ASSERT_GT(current, 0);
    ASSERT_GT(otherPhase, 0);

    cancelReadsOf(*viewer, [&] { list->setCurrentIndex(current); });
    EXPECT_EQ(list->currentIndex(), 0) << "the list names a quantity that was not drawn";
    EXPECT_EQ(viewer->chart()->series(0).points().size(), 0u);

    // The same choice made again without the hold does draw, which shows that the cancelled read
    // left the viewer working and gives a full series to compare with.
    list->setCurrentIndex(current);
    const std::size_t whole = viewer->chart()->series(0).points().size();
    ASSERT_GT(whole, 1u);
    cancelReadsOf(*viewer, [&] { list->setCurrentIndex(otherPhase); });
    EXPECT_EQ(list->currentIndex(), current);
    EXPECT_EQ(viewer->chart()->series(0).points().size(), whole);

    // A refresh stopped leaves the chart, the alarms and the facts as they were.
    const std::size_t alarms = viewer->errorItems().size();
    // The file is changed first, with an alarm word whose only bit, 7, has not been seen before.
    // If the stopped refresh had let anything through, the count, the points or the alarms would
    // differ.
    writeDatabase(file("VX742_db(07032024).mdb"), {{at(2024, 3, 7, 13, 0, 0), "", 1.0, 0x80}});
    cancelReadsOf(*viewer, [&] { viewer->onRefresh(); });
    EXPECT_EQ(viewer->chart()->series(0).points().size(), whole);
    EXPECT_EQ(viewer->errorItems().size(), alarms);
    EXPECT_EQ(viewer->countLabel()->text(), "7");
    EXPECT_EQ(list->currentIndex(), current);

    // Opening differs from a refresh: there is no earlier state to return to, because the file
    // open before has been closed. The viewer therefore ends with no file, no alarms and "No" in
    // the lists.
    cancelReadsOf(*viewer, [&] { viewer->openFileRow(rowOf(*viewer, "VX742_db(07032024).mdb")); });
    EXPECT_FALSE(viewer->fileOpen());
    EXPECT_FALSE(viewer->infoEnabled());
    EXPECT_TRUE(viewer->errorItems().empty());
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

} // namespace

namespace {

// Uses no fixture, since the dialog needs only a parent, a start time and settings. The text must
// have the full form with seconds, but whether the day exists is not decided by that check.
TEST(GotoDlgTest, GoAcceptsOnlyAWholeDateAndTime) {
    CLanguage::set(CLanguage::kEnglish);
    CSettings settings;
    QStringList messages;
    VxMessageHookScope hook([&](const QString& text, const QString&, VxButtons) {
        messages << text;
        return VxAnswer::Ok;
    });
    CGotoDlg dlg(nullptr, DayCount::fromDateTime(at(2010, 4, 21, 22, 15, 3)), settings);
    // The start time is offered without leading zeros in day and month, in the same form that the
    // dialog accepts back.
    EXPECT_EQ(dlg.edit()->text(), "21.4.2010 22:15:03");
    dlg.show();
    dlg.edit()->clear();
    dlg.onGo(); // empty: nothing
    EXPECT_TRUE(messages.isEmpty());
    dlg.edit()->setText("4.5.2010 22:15");
    dlg.onGo();
    EXPECT_EQ(messages, QStringList{S(Str::InputFormatWrong)});
    EXPECT_TRUE(dlg.isVisible());
    dlg.edit()->setText("31.2.2024 10:00:00"); // passes here; the viewer then says "No find position."
    dlg.onGo();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The dialog was accepted and yet has no time: the text has the right form but names no real
    // day. This empty value is what goToTime answers with "not found".
    EXPECT_FALSE(dlg.dateTime());

    CGotoDlg second(nullptr, 0.0, settings);
    second.show();
    second.edit()->setText("4.5.2010 22:15:43");
    QTest::keyClick(second.edit(), Qt::Key_Return); // Enter acts as Go
    ASSERT_TRUE(second.dateTime());
    EXPECT_EQ(DayCount::recordText(*second.dateTime()), "04.05.2010 / 22:15:43");
}

TEST_F(DbDialogTest, WheelGoesToTheChartOnlyWhenThePointerIsOverIt) {
    auto viewer = makeViewer();
    openDay(*viewer);
    viewer->seriesList(0)->setCurrentIndex(1);
    // Sends the event straight to a chosen widget, with a pointer position of its own. That allows
    // a turn that arrives at a list while the pointer is over the chart. The 120 is one notch of
    // an ordinary wheel, and Ctrl is held.
    auto turn = [&](QWidget* target, QPoint globalPos) {
        QWheelEvent e(QPointF(target->mapFromGlobal(globalPos)), QPointF(globalPos), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    CUltraGraph* chart = viewer->chart();
    const QPoint overChart = chart->mapToGlobal(chart->rect().center());
    // A combo box would normally step to its next entry here. The event is swallowed instead, and
    // as the pointer is not over the chart, the zoom stays at 0 too.
    turn(viewer->seriesList(1), viewer->seriesList(1)->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(viewer->seriesList(1)->currentIndex(), 0); // dropped: no accidental choice
    EXPECT_EQ(chart->view().zoom(), 0.0);
    turn(viewer->seriesList(1), overChart); // arrives elsewhere, pointer over the chart
    EXPECT_GT(chart->view().zoom(), 0.0);
}

} // namespace

namespace {

TEST_F(DbDialogTest, SmallerThanItsDesignTheWindowScrollsByTenths) {
    auto viewer = makeViewer();
    viewer->resize(600, 500);
    // Lets the layout settle, because the scroll bar gets its range only when the resize has been
    // handled.
    QApplication::processEvents();
    auto* area = viewer->findChild<QScrollArea*>("viewerScroll");
    ASSERT_TRUE(area);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // At least 1, so that a very short range still moves: a maximum of 237 gives steps of 23, and
    // a maximum of 7 gives steps of 1. Page and single steps both use this distance.
    const int tenth = std::max(1, bar->maximum() / 10);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), tenth);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 2 * tenth);
    // Three steps back from two tenths would end one tenth below the start, so the last one has to
    // stop at 0.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar->value(), 0); // never past the ends
}

// Zoom and scroll belong to the file they were made on: another file opens on its whole last day.
TEST_F(DbDialogTest, AnotherFileOpensShowingItsWholeLastDay) {
    writeDatabase(file("VX742_db(08032024).mdb"),
                  {{at(2024, 3, 8, 9, 0, 0), "EVENT_START", 3.0, 0}, {at(2024, 3, 8, 18, 0, 0), "", 4.0, 0}});
    auto viewer = makeViewer();
    openDay(*viewer);
    viewer->seriesList(0)->setCurrentIndex(viewer->seriesList(0)->findText(S(Str::SeriesCurrentA)));
    CUltraGraph* chart = viewer->chart();
    // Two zooms and a scroll move the view well away from the whole day. Were this left over, the
    // next file would open on a part of its day, or on a time where it has no data.
    ASSERT_TRUE(chart->ZoomIn());
    chart->ZoomIn();
    chart->ScrollLeft();
    ASSERT_GT(chart->view().zoom(), 0.0);

    viewer->openFileRow(rowOf(*viewer, "VX742_db(08032024).mdb"));
    ASSERT_TRUE(viewer->fileOpen());
    EXPECT_EQ(chart->view().zoom(), 0.0);
    EXPECT_EQ(chart->view().scroll(), 0.0);
    // The view starts at midnight of 8 March, not at the first record at 9:00, and reaches to the
    // end of the range.
    EXPECT_EQ(chart->view().leftTime(), DayCount::fromDate(QDate(2024, 3, 8)));
    EXPECT_EQ(chart->view().rightTime(), chart->view().timeMaximum());
}

// At the window's default size, in both languages, every column of both lists is in view at once (no
// sideways scroll bar): the dates, sizes, codes and times whole, the names in what is left. A wider
// window gives its room to the names.
TEST_F(DbDialogTest, ListColumnsShowWholeAndWiderWindowsWidenTheNames) {
    for (unsigned language : {CLanguage::kRussian, CLanguage::kEnglish}) {
        SCOPED_TRACE(language == CLanguage::kRussian ? "Russian" : "English");
        CLanguage::set(language);
        writeDatabase(file("VX742_db(08032024).mdb"), {{at(2024, 3, 8, 9, 0, 0), "EVENT_START", 3.0, 0}});
        // A file large enough to be counted in megabytes, the widest size text.
        QFile big(file("VX742_db(09032024).mdb"));
        // Resizing is enough to get 3.5 MB. The file is not a database, but it is only listed here
        // and never opened.
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.resize(3 * 1024 * 1024 + 512 * 1024);
        big.close();
        auto viewer = makeViewer();
        openDay(*viewer);
        QTreeWidget* files = viewer->fileList();
        auto* errors = viewer->findChild<QTreeView*>(QStringLiteral("errorList"));
        ASSERT_NE(errors, nullptr);
        // Checks one list at its present size and returns the width of its name column. The
        // visible columns together must fit the viewport, and each column in `whole` must hold
        // both its widest entry and its heading. The name column is left out of that, as it takes
        // whatever room remains.
        const auto check = [](QTreeView* view, std::initializer_list<int> whole, int name) {
            QApplication::processEvents();
            int total = 0;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                total += view->isColumnHidden(c) ? 0 : view->columnWidth(c);
            EXPECT_LE(total, view->viewport()->width()) << view->objectName().toStdString();
            EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << view->objectName().toStdString();
            for (int c : whole) {
                // The cast is needed because QTreeView overrides sizeHintForColumn as protected,
                // while the base class has it public.
                const int text = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(c);
                EXPECT_GE(view->columnWidth(c), std::max(text, view->header()->sectionSizeHint(c)))
                    << view->objectName().toStdString() << " column " << c;
            }
            return view->columnWidth(name);
        };
        ASSERT_EQ(viewer->size(), QSize(891, 700));
        const int fileName = check(files, {1, 2}, 0);
        const int alarmName = check(errors, {0, 2, 4}, 1);
        EXPECT_GT(fileName, 0);
        EXPECT_GT(alarmName, 0);
        // A name cut short is named whole in its tool tip.
        EXPECT_EQ(files->topLevelItem(0)->toolTip(0), files->topLevelItem(0)->text(0));
        const QModelIndex firstAlarm = errors->model()->index(0, 1);
        EXPECT_EQ(firstAlarm.data(Qt::ToolTipRole), firstAlarm.data(Qt::DisplayRole));

        viewer->resize(1500, 700);
        QApplication::processEvents();
        // Must be strictly wider: the extra width goes to the names, while the other columns are
        // checked again for fitting whole.
        EXPECT_GT(check(files, {1, 2}, 0), fileName);
        EXPECT_GT(check(errors, {0, 2, 4}, 1), alarmName);
        // Room enough, and the file names show whole too.
        EXPECT_GE(files->columnWidth(0), static_cast<const QAbstractItemView*>(files)->sizeHintForColumn(0));
        // The window goes before its files are removed. Without the removal, the Russian round's
        // files would still be there when the English round writes its own.
        viewer.reset();
        QFile::remove(file("VX742_db(08032024).mdb"));
        QFile::remove(file("VX742_db(09032024).mdb"));
    }
    CLanguage::set(CLanguage::kEnglish);
}

} // namespace
