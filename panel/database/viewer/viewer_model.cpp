/*
 * Works without widgets on a list of database files, a chart and an alarm list. One part turns a
 * folder into list entries and formats their sizes, dates and backup names; another turns rows
 * already read into chart points and alarm rows; the last converts between date-time texts and
 * their fields. The functions keep no state between calls. Both row converters compare a row with
 * the one before it, so they need the rows in ascending time.
 */
#include "viewer_model.h"

#include "alarm_table.h"
#include "db_file_format.h"
#include "language.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>

std::optional<std::vector<DbFileEntry>> listDatabaseFiles(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    // Names come in ascending order and the loop below walks them backwards: a.mdb, b.mdb, c.mdb
    // end up as c, b, a. Without the Hidden flag Qt would leave hidden files out.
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
    // A dot in the name is not enough to make it a file: an existing folder "logs.2024" is kept
    // whole, while the file "/data/base.mdb" is cut to "/data" and ends as "/data/".
    if (!info.suffix().isEmpty() && !info.isDir())
        folder = info.path();
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// A unit serves sizes below 1024 of it: 1023 is printed whole in the first unit, 1536 as 1.5 in
// the second, and 1024^4 bytes or more fall through to the fixed text.
QString fileSizeText(qint64 bytes) {
    const double size = double(bytes);
    constexpr double k = 1024.0;
    if (size < k)
        return QString::asprintf("%.0f %s", size, qUtf8Printable(S(266)));
    if (size < k * k)
        return QString::asprintf("%.1f %s", size / k, qUtf8Printable(S(267)));
    if (size < k * k * k)
        return QString::asprintf("%.1f %s", size / k / k, qUtf8Printable(S(268)));
    if (size < k * k * k * k)
        return QString::asprintf("%.1f %s", size / k / k / k, qUtf8Printable(S(269)));
    return QString::asprintf("> 1024 %s", qUtf8Printable(S(269)));
}

QString fileDateText(const QDateTime& created) {
    return created.toString(QStringLiteral("dd.MM.yyyy"));
}

// Day and month are not padded: 5 to 12 March 2024 gives "532024-1232024". The extension is
// appended as passed, so it has to bring its own dot.
QString backupFileName(const QDate& first, const QDate& last, const QString& extension) {
    return QString::asprintf("%d%d%d-%d%d%d", first.day(), first.month(), first.year(), last.day(),
                             last.month(), last.year()) +
           extension;
}

std::vector<CUltraGraphData> seriesPoints(const std::vector<CDbSample>& rows) {
    std::vector<CUltraGraphData> points;
    points.reserve(rows.size());
    double previousTime = 0.0;
    for (const CDbSample& row : rows) {
        if (!row.time)
            continue;
        const double time = *row.time;
        // previousTime is 0 until a row with a time has passed, so a start event on the first such
        // row draws no gap. Later, rows (10.0, value 5) and (12.0, start, value 7) give (10,5),
        // (10,0), (12,0), (12,7).
        if (previousTime > 0.0 && row.event == QLatin1String("EVENT_START")) {
            points.push_back({previousTime, 0.0});
            points.push_back({time, 0.0});
        }
        if (row.value)
            points.push_back({time, *row.value});
        previousTime = time;
    }
    return points;
}

std::vector<CListDataItem> errorRows(const std::vector<CDbSample>& rows) {
    std::vector<CListDataItem> items;
    std::uint32_t previous = 0;
    for (const CDbSample& row : rows) {
        // Skipped rows leave previous untouched, so an alarm set on both sides of an empty row is
        // listed once. NaN has to be dropped here because clamp passes it through and its
        // conversion to an integer is undefined.
        if (!row.time || !row.value || !std::isfinite(*row.value))
            continue;
        // The alarm word is stored as an integer; anything else is taken by its low 32 bits.
        const double v = std::clamp(*row.value, -9.0e18, 9.0e18);
        const auto word = std::uint32_t(std::int64_t(v));
        if (word == previous)
            continue;
        // Keeps the bits that are set now and were clear before: previous 3 (0011) and word 6
        // (0110) leave 4 (0100), so one item for bit 2 is added. A bit that clears and is set
        // again later is listed again.
        const std::uint32_t raised = word & ~previous;
        for (int bit = 0; bit < kAlarmBits; ++bit) {
            if (!(raised & (1u << bit)))
                continue;
            const CListDeviceError* record = alarmRecord(bit);
            items.push_back({QString::asprintf("%d", bit), S(alarmNameId(bit)),
                             record ? record->code : QString(), OleTime::recordText(*row.time), *row.time});
        }
        previous = word;
    }
    return items;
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
    // Stops as soon as maxOut numbers are stored, so whatever follows the last number in the text
    // is ignored. The end of the text is a zero byte, which matches no pattern character and ends
    // the scan.
    for (const char* p = pattern; *p && count < maxOut; ++p) {
        if (*p == ' ') {
            skipBlanks();
        } else if (p[0] == '%' && p[1] == 'd') {
            ++p;
            skipBlanks();
            bool negative = false;
            if (*s == '+' || *s == '-')
                negative = *s++ == '-';
            if (*s < '0' || *s > '9')
                return count;
            std::int64_t value = 0;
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

std::optional<OleTime::Fields> parseSixFields(const QString& text, const char* pattern) {
    int v[6] = {};
    if (scanNumbers(text, pattern, v, 6) != 6)
        return std::nullopt;
    // The text names the day first, while Fields is filled from the year down. "5.3.2024 14:07:09"
    // gives v = 5, 3, 2024, 14, 7, 9.
    const OleTime::Fields f{v[2], v[1], v[0], v[3], v[4], v[5]};
    if (f.day < 1 || f.day > 31 || f.month < 1 || f.month > 12 || f.year < 1970 || f.year > 3000 ||
        f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59)
        return std::nullopt;
    return f;
}

} // namespace

std::optional<OleTime::Fields> parseGoToText(const QString& text) {
    return parseSixFields(text, "%d.%d.%d %d:%d:%d");
}

std::optional<OleTime::Fields> parseErrorRowTime(const QString& text) {
    return parseSixFields(text, "%d.%d.%d / %d:%d:%d");
}

// The form parseGoToText reads back, for years it accepts: the clock parts are padded to two
// digits, day and month are not, as in "5.3.2024 14:07:09".
QString goToStartText(double dayCount) {
    const OleTime::Fields f = OleTime::split(dayCount);
    return QString::asprintf("%d.%d.%d %.2d:%.2d:%.2d", f.day, f.month, f.year, f.hour, f.minute, f.second);
}
