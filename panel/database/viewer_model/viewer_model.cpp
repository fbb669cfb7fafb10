/*
 * Lists database files, formats their details, and turns measured rows into chart points and alarm
 * rows. The row logic sits in two builders that remember the previous row and append to a vector
 * owned elsewhere. They are fed either from rows held in memory, by seriesPoints and errorRows, or
 * row by row through SeriesRead, which hands itself to the database as the reader: run sizes the
 * read, begin prepares fresh builders, and row feeds them. The remaining functions convert between
 * date-time texts and their fields.
 */
#include "database/viewer_model/viewer_model.h"

#include "core/language.h"
#include "database/store/db_file_format.h"
#include "session/alarm_table.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

std::optional<std::vector<DbFileEntry>> listDatabaseFiles(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    // Sorted by name and then walked from the end, so the list is in descending name order. QDir
    // matches the pattern without regard to case unless told otherwise, so "A.MDB" is found too.
    const QFileInfoList infos =
        dir.entryInfoList({QStringLiteral("*.mdb")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (infos.isEmpty())
        return std::nullopt;
    std::vector<DbFileEntry> files;
    files.reserve(std::size_t(infos.size()));
    // Each file goes to the top of the list, so the last one found is shown first.
    for (auto it = infos.crbegin(); it != infos.crend(); ++it) {
        QDateTime created = it->birthTime();
        if (!created.isValid())
            created = it->lastModified(); // file systems that keep no creation time
        files.push_back({it->fileName(), created, dbFileDataSize(it->absoluteFilePath())});
    }
    return files;
}

QString listingFolder(const QString& path, const QString& defaultFolder) {
    QString folder = path.isEmpty() ? defaultFolder : path;
    const QFileInfo info(folder);
    // The file system is asked because a folder may have a dot in its name. A path with a suffix
    // that does not exist counts as a file, and its parent folder is used.
    if (!info.suffix().isEmpty() && !info.isDir())
        folder = info.path();
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString fileSizeText(qint64 bytes) {
    const double size = double(bytes);
    constexpr double k = 1024.0;
    if (size < k)
        return QString::asprintf("%.0f %s", size, qUtf8Printable(S(Str::SizeBytes)));
    if (size < k * k)
        return QString::asprintf("%.1f %s", size / k, qUtf8Printable(S(Str::SizeKilobytes)));
    if (size < k * k * k)
        return QString::asprintf("%.1f %s", size / k / k, qUtf8Printable(S(Str::SizeMegabytes)));
    // The last unit also ends below 1024 of it; from 1024^4 bytes on, the size is no longer
    // computed and a fixed text is shown.
    if (size < k * k * k * k)
        return QString::asprintf("%.1f %s", size / k / k / k, qUtf8Printable(S(Str::SizeGigabytes)));
    return QString::asprintf("> 1024 %s", qUtf8Printable(S(Str::SizeGigabytes)));
}

QString fileDateText(const QDateTime& created) {
    return created.toString(QStringLiteral("dd.MM.yyyy"));
}

QString backupFileName(const QDate& first, const QDate& last, const QString& extension) {
    return QString::asprintf("%d%d%d-%d%d%d", first.day(), first.month(), first.year(), last.day(),
                             last.month(), last.year()) +
           extension;
}

// Needs calls in ascending time; a previous time of 0 means that no row has come yet. Rows (10.0,
// value 5), (10.5, NaN) and (12.0, start, value 7) give (10,5), (10.5,0), (12,0), (12,7): the drop
// begins at the last row, not at the last drawn point.
void SeriesPointBuilder::add(double time, bool sessionStart, double value) {
    if (m_previousTime > 0.0 && sessionStart) {
        m_points.push_back({m_previousTime, 0.0});
        m_points.push_back({time, 0.0});
    }
    if (!std::isnan(value))
        m_points.push_back({time, value});
    m_previousTime = time;
}

std::vector<CUltraGraphData> seriesPoints(const std::vector<CDbSample>& rows) {
    std::vector<CUltraGraphData> points;
    points.reserve(rows.size());
    // The builder writes into points through a reference, so the vector must outlive it. A missing
    // value is passed as NaN, the builder's mark for an empty one.
    SeriesPointBuilder builder(points);
    for (const CDbSample& row : rows)
        if (row.time)
            builder.add(*row.time, row.event == QLatin1String("EVENT_START"),
                        row.value.value_or(std::numeric_limits<double>::quiet_NaN()));
    return points;
}

void AlarmRowBuilder::add(double time, double value) {
    if (!std::isfinite(value))
        return;
    // The alarm word is stored as an integer; anything else is taken by its low 32 bits.
    const double v = std::clamp(value, -9.0e18, 9.0e18);
    const auto word = std::uint32_t(std::int64_t(v));
    if (word == m_previous)
        return;
    // With 5 (0101) before and 12 (1100) now, 8 (1000) remains and bit 3 gets a row; bit 2 was
    // already set and bit 0 has cleared. The first word is compared with 0, so its set bits all
    // count as raised.
    const std::uint32_t raised = word & ~m_previous;
    for (int bit = 0; bit < kAlarmBits; ++bit) {
        if (!(raised & (1u << bit)))
            continue;
        const CListDeviceError* record = alarmRecord(bit);
        m_items.push_back({QString::asprintf("%d", bit), S(alarmNameId(bit)),
                           record ? record->code : QString(), DayCount::recordText(time), time});
    }
    // Stored also when bits merely cleared, so that their next rise is reported again.
    m_previous = word;
}

std::vector<CListDataItem> errorRows(const std::vector<CDbSample>& rows) {
    std::vector<CListDataItem> items;
    AlarmRowBuilder builder(items);
    for (const CDbSample& row : rows)
        if (row.time && row.value)
            builder.add(*row.time, *row.value);
    return items;
}

namespace {
// Points beyond one per row that the vectors have room for: each session break adds two, and a day
// has few sessions. More make the vector grow, which costs a copy but nothing else.
constexpr std::size_t kBreakRoom = 256;
} // namespace

// m_progress refers either to the caller's object, which must then outlive this one, or to
// m_ownProgress, which is declared before it. The alarm column is appended last so that the shown
// columns keep the indexes the caller gave them.
SeriesRead::SeriesRead(QStringList columns, bool withErrors, ReadProgress* progress)
    : m_columns(std::move(columns)), m_withErrors(withErrors),
      m_progress(progress ? *progress : m_ownProgress) {
    if (m_withErrors)
        m_columns << QStringLiteral("device_errors");
}

// The count is only a hint for the display and for reserving memory. If counting fails,
// rowsCounted is left as it was and the read still goes ahead, its result code alone being
// returned.
int SeriesRead::run(CMeasureDb& db, std::optional<QDate> from, std::optional<QDate> to, int rowsInRange) {
    int counted = rowsInRange;
    if (counted >= 0 || db.countRows(from, to, counted) == CMeasureDb::kOk) {
        m_expected = std::size_t(std::max(0, counted));
        m_progress.rowsCounted = counted;
    }
    const int rc = db.readRows(m_columns, from, to, *this, &m_progress.stop, rowsInRange >= 0);
    // row publishes its count in steps, so the exact total is set here once the read has ended.
    m_progress.rowsRead = m_rows;
    return rc;
}

void SeriesRead::begin() {
    const std::size_t shown = std::size_t(m_columns.size()) - (m_withErrors ? 1 : 0);
    // The builders made below keep references to these inner vectors, so points must have its
    // final size first and must not be resized while rows arrive.
    points.resize(shown);
    m_series.clear();
    for (auto& p : points) {
        p.clear();
        p.reserve(m_expected + kBreakRoom);
        m_series.emplace_back(p);
    }
    errors.clear();
    // An AlarmRowBuilder holds a reference and cannot be assigned, so a new one is constructed in
    // place, which also sets its previous word back to 0.
    m_alarms.emplace(errors);
    m_rows = 0;
    m_progress.rowsRead = 0;
}

void SeriesRead::row(const CDbRow& row) {
    // Values come in the order of m_columns: the shown columns first, then device_errors at index
    // m_series.size() when it was asked for.
    for (std::size_t c = 0; c < m_series.size(); ++c)
        m_series[c].add(row.time, row.sessionStart, row.values[c]);
    if (m_withErrors)
        m_alarms->add(row.time, row.values[m_series.size()]);
    // Published now and then: the wait window looks a few times a second.
    if ((++m_rows & 0xFFF) == 0)
        m_progress.rowsRead.store(m_rows, std::memory_order_relaxed);
}

namespace {

// Reads text the way the C library's scanf reads "%d" fields and literal characters: a blank in the
// pattern skips any run of blanks (also none), "%d" skips blanks and takes an optionally signed run of
// digits, any other character must match. Returns how many numbers were read before the first mismatch.
int scanNumbers(const QString& text, const char* pattern, int* out, int maxOut) {
    const QByteArray bytes = text.toUtf8();
    const char* s = bytes.constData();
    int count = 0;
    auto skipBlanks = [&] {
        while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f')
            ++s;
    };
    for (const char* p = pattern; *p && count < maxOut; ++p) {
        if (*p == ' ') {
            skipBlanks();
        } else if (p[0] == '%' && p[1] == 'd') {
            // Steps over the '%'; the loop's own increment then passes the 'd'.
            ++p;
            skipBlanks();
            bool negative = false;
            if (*s == '+' || *s == '-')
                negative = *s++ == '-';
            if (*s < '0' || *s > '9')
                return count;
            std::int64_t value = 0;
            // Digits beyond the cap are still consumed, so the scan goes on behind the number. A
            // year of 99999999999999 stops at 10^12, is clamped to INT32_MAX and fails the later
            // range check.
            for (; *s >= '0' && *s <= '9'; ++s)
                value = std::min<std::int64_t>(value * 10 + (*s - '0'),
                                               1'000'000'000'000LL); // stays out of range
            out[count++] = int(std::clamp<std::int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
        } else if (*s == *p) {
            ++s;
        } else {
            return count;
        }
    }
    return count;
}

std::optional<DayCount::Fields> parseSixFields(const QString& text, const char* pattern) {
    int v[6] = {};
    // Fewer than six numbers means that the text broke off or did not match. A sign is read as
    // part of a number, so "5.-3.2024" passes the scan as month -3 and is turned down by the range
    // check.
    if (scanNumbers(text, pattern, v, 6) != 6)
        return std::nullopt;
    const DayCount::Fields f{v[2], v[1], v[0], v[3], v[4], v[5]};
    if (f.day < 1 || f.day > 31 || f.month < 1 || f.month > 12 || f.year < 1970 || f.year > 3000 ||
        f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59)
        return std::nullopt;
    return f;
}

} // namespace

std::optional<DayCount::Fields> parseGoToText(const QString& text) {
    return parseSixFields(text, "%d.%d.%d %d:%d:%d");
}

// Blanks around the slash are optional, since a pattern blank also matches none:
// "5.3.2024/14:07:09" is read like the spaced form.
std::optional<DayCount::Fields> parseErrorRowTime(const QString& text) {
    return parseSixFields(text, "%d.%d.%d / %d:%d:%d");
}

QString goToStartText(double dayCount) {
    const DayCount::Fields f = DayCount::split(dayCount);
    return QString::asprintf("%d.%d.%d %.2d:%.2d:%.2d", f.day, f.month, f.year, f.hour, f.minute, f.second);
}
