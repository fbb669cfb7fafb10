#pragma once
// The database viewer's logic without widgets: listing database files, size texts, backup names,
// chart points with session breaks, the alarm rows of device_errors and the typed date-time texts.
#include "chart/model/graph_data.h"
#include "core/day_count.h"
#include "database/store/measure_db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// One file of the viewer's list.
struct DbFileEntry {
    QString name; // with extension, without folder
    QDateTime created;
    qint64 size = 0;
};

// The "*.mdb" files of a folder, in the order the list shows them. Nothing when the folder does not
// exist or holds no such file.
std::optional<std::vector<DbFileEntry>> listDatabaseFiles(const QString& folder);

// The folder a listing path names: a path with an extension is a file, its folder is used; an empty
// path means `defaultFolder`. Always ends with '/'.
QString listingFolder(const QString& path, const QString& defaultFolder);

// "512 bytes", "1.5 Kb", "3.0 Mb", "2.0 Gb", "> 1024 Gb" in the current language.
QString fileSizeText(qint64 bytes);
// "%d.%m.%Y" of a file's creation date.
QString fileDateText(const QDateTime& created);

// Backup file name from the first and last record's dates: "%d%d%d-%d%d%d" plus the extension.
QString backupFileName(const QDate& first, const QDate& last, const QString& extension);

// Chart points of one column read in time order, row by row. Where a new logging session starts
// ("EVENT_START" after earlier rows) the line drops to zero across the gap; an empty value (NaN) adds
// no point but its row still counts as the one before.
class SeriesPointBuilder {
  public:
    explicit SeriesPointBuilder(std::vector<CUltraGraphData>& points) : m_points(points) {}
    void add(double time, bool sessionStart, double value);

  private:
    std::vector<CUltraGraphData>& m_points;
    double m_previousTime = 0.0;
};
// The same for rows read whole; rows without a time are skipped.
std::vector<CUltraGraphData> seriesPoints(const std::vector<CDbSample>& rows);

// One row of the error list: bit number, alarm name, alarm code, time "%d.%m.%Y / %H:%M:%S".
struct CListDataItem {
    QString bit;
    QString name;
    QString code;
    QString time;
    double when = 0.0; // the row's time as a day count
};
// A row for every alarm bit that was raised (set now, clear in the row before) in device_errors, row
// by row; an empty value (NaN) is passed over.
class AlarmRowBuilder {
  public:
    explicit AlarmRowBuilder(std::vector<CListDataItem>& items) : m_items(items) {}
    void add(double time, double value);

  private:
    std::vector<CListDataItem>& m_items;
    std::uint32_t m_previous = 0;
};
// The same for rows read whole; rows without a time are skipped.
std::vector<CListDataItem> errorRows(const std::vector<CDbSample>& rows);

// How far a read is: written by the reading thread, read by the wait window, which may also stop it.
struct ReadProgress {
    std::atomic<int> rowsRead{0};
    std::atomic<int> rowsCounted{-1}; // -1 until counted
    std::atomic<bool> stop{false};
};

// The viewer's read of a date range: the chosen columns as chart points and, when asked, device_errors
// as alarm rows, in one pass over the rows (CMeasureDb::readRows), straight into the vectors the chart
// takes over. The rows of the range are counted first, for the progress shown and to size the points
// once. Runs on the thread that calls run().
class SeriesRead : public CDbRowReader {
  public:
    SeriesRead(QStringList columns, bool withErrors, ReadProgress* progress = nullptr);
    // readRows' result; kStopped when the progress' stop was set. `rowsInRange`, when known (not
    // negative), is the table's whole count, just found inside the range: it spares counting them,
    // and the read steps the table whole (readRows' rangeHoldsAll).
    int run(CMeasureDb& db, std::optional<QDate> from, std::optional<QDate> to, int rowsInRange = -1);

    // One vector of points per column, in the order given.
    std::vector<std::vector<CUltraGraphData>> points;
    std::vector<CListDataItem> errors;

  protected:
    void begin() override;
    void row(const CDbRow& row) override;

  private:
    QStringList m_columns;
    bool m_withErrors;
    ReadProgress m_ownProgress;
    ReadProgress& m_progress;
    std::size_t m_expected = 0;
    std::vector<SeriesPointBuilder> m_series;
    std::optional<AlarmRowBuilder> m_alarms;
    int m_rows = 0;
};

// The go-to dialog's text, "%d.%d.%d %d:%d:%d" (day, month, year, hour, minute, second), and the error
// list's time text, "%d.%d.%d / %d:%d:%d". Accepted only with all six fields and day 1-31, month 1-12,
// year 1970-3000, hour 0-23, minute 0-59, second 0-59; the date itself may still not exist (31.2).
std::optional<DayCount::Fields> parseGoToText(const QString& text);
std::optional<DayCount::Fields> parseErrorRowTime(const QString& text);

// "%d.%d.%d %.2d:%.2d:%.2d": the go-to dialog's starting text.
QString goToStartText(double dayCount);
