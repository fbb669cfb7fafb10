// Format detection, the Jet reader on a genuine Jet 4.0 file (tests/data/README.md says where it comes
// from and why it holds no measurement table) and the measurement reader's range rule on Jet values.
#include "core/language.h"
#include "database/store/db_file_format.h"
#include "database/store/db_time.h"
#include "database/store/jet_file.h"
#include "database/store/jet_range.h"
#include "database/store/measure_db.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mdbtools.h>

namespace {

const QString kFixture = QStringLiteral(VX_TEST_DATA_DIR "/users-jet4.mdb");

QByteArray bytes(const char* text, qsizetype size) {
    return QByteArray(text, size);
}

TEST(DbFileFormat, TellsTheEngineByTheFirstBytes) {
    const struct {
        QByteArray header;
        DbFileFormat format;
    } cases[] = {
        {bytes("SQLite format 3\0\x10\x00", 18), DbFileFormat::Sqlite},
        {bytes("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21), DbFileFormat::Jet}, // Jet 4
        {bytes("\x00\x01\x00\x00Standard Jet DB\x00\x00", 21), DbFileFormat::Jet}, // Jet 3
        {bytes("\x00\x01\x00\x00Standard ACE DB\x00\x02", 21), DbFileFormat::Jet},
        {bytes("", 0), DbFileFormat::Empty},
        {bytes("SQLite format 3 ", 16), DbFileFormat::Other},             // no NUL after the name
        {bytes("SQLite format", 13), DbFileFormat::Other},                // cut short
        {bytes("Standard Jet DB\x00", 16), DbFileFormat::Other},          // without the leading bytes
        {bytes("\x00\x01\x00\x00Standard Jet", 16), DbFileFormat::Other}, // cut short
        {bytes("\x00\x01\x00\x00Standard XYZ DB", 19), DbFileFormat::Other},
        {bytes("\x00\x02\x00\x00Standard Jet DB", 19), DbFileFormat::Other},
        {QByteArray(4096, 'x'), DbFileFormat::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbFileFormatOfHeader(c.header), c.format) << c.header.toHex().toStdString();
}

TEST(DbFileFormat, ReadsTheFileNotItsName) {
    QTemporaryDir dir;
    const QString sqlite = dir.filePath("plain.txt");
    {
        CMeasureDb db;
        ASSERT_TRUE(db.setPath(sqlite));
        ASSERT_EQ(db.open(true), CMeasureDb::kOk);
        ASSERT_EQ(db.checkTable(true), CMeasureDb::kOk);
    }
    const QString jetCopy = dir.filePath("VX742_db(07032024).sqlite");
    ASSERT_TRUE(QFile::copy(kFixture, jetCopy));
    QFile empty(dir.filePath("empty.mdb"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    EXPECT_EQ(dbFileFormatOf(sqlite), DbFileFormat::Sqlite);
    EXPECT_EQ(dbFileFormatOf(kFixture), DbFileFormat::Jet);
    EXPECT_EQ(dbFileFormatOf(jetCopy), DbFileFormat::Jet);
    EXPECT_EQ(dbFileFormatOf(empty.fileName()), DbFileFormat::Empty);
    EXPECT_EQ(dbFileFormatOf(dir.filePath("missing.mdb")), DbFileFormat::Missing);
}

TEST(JetFile, ListsTablesColumnsAndReadsRowsOfAGenuineFile) {
    QString error;
    const auto file = JetFile::open(kFixture, &error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->userTables(), QStringList{"Users"}); // system tables left out

    const auto columns = file->columns("Users");
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 5u);
    const struct {
        const char* name;
        int type;
    } expected[] = {{"UserId", MDB_LONGINT},
                    {"UserName", MDB_TEXT},
                    {"UserSex", MDB_TEXT},
                    {"UserBirthday", MDB_DATETIME},
                    {"UserMarried", MDB_BOOL}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ((*columns)[i].name, expected[i].name);
        EXPECT_EQ((*columns)[i].type, expected[i].type) << expected[i].name;
    }
    EXPECT_FALSE(file->columns("users")); // names compare exactly
    EXPECT_FALSE(file->columns("MSysObjects"));

    // Columns in an order of the caller's choosing.
    std::vector<std::vector<JetValue>> rows;
    ASSERT_TRUE(file->readRows(
        "Users", {"UserBirthday", "UserName", "UserId", "UserMarried", "UserSex"},
        [&](const std::vector<JetValue>& values) { rows.push_back(values); }, &error));
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        QDate birthday;
        QString name;
        std::int64_t id;
        std::int64_t married;
        QString sex;
    } want[] = {{QDate(1989, 1, 25), "Nuintun", 1, 1, "Male"},
                {QDate(1988, 12, 18), "Angela", 2, 0, "Female"},
                {QDate(1986, 12, 18), QString::fromUtf8("张三"), 3, 1, QString::fromUtf8("男")}};
    for (std::size_t r = 0; r < 3; ++r) {
        const auto& v = rows[r];
        ASSERT_TRUE(std::holds_alternative<JetDateTime>(v[0]));
        EXPECT_EQ(DayCount::toDateTime(std::get<JetDateTime>(v[0]).days),
                  QDateTime(want[r].birthday, QTime(0, 0)));
        EXPECT_EQ(std::get<QString>(v[1]), want[r].name);
        EXPECT_EQ(std::get<std::int64_t>(v[2]), want[r].id);
        EXPECT_EQ(std::get<std::int64_t>(v[3]), want[r].married) << r;
        EXPECT_EQ(std::get<QString>(v[4]), want[r].sex);
    }

    int count = 0;
    EXPECT_FALSE(file->readRows(
        "Users", {"UserId", "Nobody"}, [&](const auto&) { ++count; }, &error));
    EXPECT_TRUE(error.contains("Nobody"));
    EXPECT_FALSE(file->readRows(
        "VX742_table", {}, [&](const auto&) { ++count; }, &error));
    EXPECT_EQ(count, 0);
}

TEST(JetFile, RefusesWhatIsNoJetFile) {
    QTemporaryDir dir;
    QFile garbage(dir.filePath("garbage.mdb"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    QString error;
    EXPECT_FALSE(JetFile::open(garbage.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(JetFile, ADamagedFileThatSendsTheLibraryInCirclesFailsAtTheDeadline) {
    // One byte of the catalogue's pages changed: the library then reads the catalogue forever.
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.mdb");
    ASSERT_TRUE(QFile::copy(kFixture, damaged));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(71634));
        ASSERT_EQ(file.write(QByteArray(1, char(114))), 1);
    }
    EXPECT_EQ(dbFileFormatOf(damaged), DbFileFormat::Jet);
    // Whether the library then circles depends on memory it never initialised, so the outcome may be
    // a failure or a (useless) success; what must hold is that the call comes back, and says why when
    // it failed.
    QString error;
    QElapsedTimer timer;
    timer.start();
    const bool opened = bool(JetFile::open(damaged, &error, std::chrono::milliseconds(1000)));
    EXPECT_LT(timer.elapsed(), 20000);
    if (!opened) {
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(JetFile, FindsTheReaderBesideTheProgramElseWhereItIsInstalled) {
    QTemporaryDir prefix;
    const QString bin = prefix.filePath("bin");
    const QString installed = QDir::cleanPath(bin + "/" VX_JET_READER_FROM_PROGRAM "/vxpanel-jet-reader");
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(JetFile::readerProgramFor(bin), installed); // named in the error when it is missing
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).path()));
    ASSERT_TRUE(QFile::copy(JetFile::defaultReaderProgram(), installed));
    EXPECT_EQ(JetFile::readerProgramFor(bin), installed);
    ASSERT_TRUE(QFile::copy(JetFile::defaultReaderProgram(), bin + "/vxpanel-jet-reader"));
    EXPECT_EQ(JetFile::readerProgramFor(bin), bin + "/vxpanel-jet-reader");

    // The installed copy reads the file as well.
    QString error;
    const auto file = JetFile::open(kFixture, &error, JetFile::kReadDeadline, installed);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->userTables(), QStringList{"Users"});
}

// Readers that go wrong in each way a process can, standing in for a real one on a damaged file. Each
// is a failed read with its reason, and a reader that hangs is killed at the deadline.
struct FailingReader {
    const char* name;
    const char* script; // after "#!/bin/sh"; nullptr: no program at all
    const char* openError;
    const char* rowsError;
};
const FailingReader kFailingReaders[] = {
    {"Hangs", "exec sleep 600", "took longer than", "took longer than"},
    {"HangsAfterClosingItsOutput", "exec >&-\nexec sleep 600", "took longer than", "took longer than"},
    {"Fails", "exit 1", "reader failed", "reader failed"},
    {"Crashes", "kill -SEGV $$", "reader failed", "reader failed"},
    {"AnswersNothing", "exit 0", "incomplete answer", "cannot be read"},
    {"AnswersGarbage", "printf garbage", "incomplete answer", "cannot be read"},
    {"IsMissing", nullptr, "No process for the Jet reader", "No process for the Jet reader"},
};

void PrintTo(const FailingReader& reader, std::ostream* out) {
    *out << reader.name;
}

class JetReaderFailure : public ::testing::TestWithParam<FailingReader> {
  protected:
    // Writes the script as an executable program; nothing when the case has no program.
    void writeReader(const QString& path, const QByteArray& prologue) {
        if (!GetParam().script)
            return;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + prologue + GetParam().script + "\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }
    // Long enough for the real reader on the small fixture on a busy machine; the hanging readers
    // wait it out.
    const std::chrono::milliseconds deadline{5000};
    QTemporaryDir dir;
};

TEST_P(JetReaderFailure, OpeningIsAnErrorWithItsReason) {
    const QString reader = dir.filePath("reader");
    writeReader(reader, {});
    QString error;
    EXPECT_FALSE(JetFile::open(kFixture, &error, deadline, reader));
    EXPECT_TRUE(error.contains(GetParam().openError)) << error.toStdString();
}

TEST_P(JetReaderFailure, ReadingRowsIsAnErrorWithItsReason) {
    // The catalogue comes from the real reader; the rows from the failing one. The missing one is
    // removed between the two reads, as an upgrade of the package may do.
    const QString reader = dir.filePath("reader");
    const QString real = JetFile::defaultReaderProgram();
    if (GetParam().script) {
        writeReader(reader, "[ \"$1\" = catalogue ] && exec '" + QFile::encodeName(real) + "' \"$@\"\n");
    } else {
        ASSERT_TRUE(QFile::copy(real, reader));
    }
    QString error;
    const auto file = JetFile::open(kFixture, &error, deadline, reader);
    ASSERT_TRUE(file) << error.toStdString();
    if (!GetParam().script) {
        ASSERT_TRUE(QFile::remove(reader));
    }
    int rows = 0;
    EXPECT_FALSE(file->readRows(
        "Users", {"UserId"}, [&](const auto&) { ++rows; }, &error));
    EXPECT_TRUE(error.contains(GetParam().rowsError)) << error.toStdString();
    EXPECT_EQ(rows, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, JetReaderFailure, ::testing::ValuesIn(kFailingReaders),
                         [](const auto& info) { return std::string(info.param.name); });

class JetMeasureDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        path = dir.filePath(CMeasureDb::dayFileName(QDate(2024, 3, 7)));
        ASSERT_TRUE(QFile::copy(kFixture, path));
        db.onMessage = [this](const QString& text) { messages << text; };
        ASSERT_TRUE(db.setPath(path));
    }
    QTemporaryDir dir;
    QString path;
    CMeasureDb db;
    QStringList messages;
};

TEST_F(JetMeasureDbTest, ViewerOpensAJetFileReadOnlyAndFindsNoMeasurementTable) {
    ASSERT_EQ(db.open(false), CMeasureDb::kOk);
    EXPECT_TRUE(db.isJet());
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_EQ(db.checkTable(false), CMeasureDb::kTableInvalid);
    EXPECT_TRUE(messages.isEmpty()); // a missing table is told by the caller, as for SQLite files
    int count = -5;
    EXPECT_EQ(db.countRows(count), CMeasureDb::kReadFailed);
    QDateTime t;
    EXPECT_EQ(db.firstTime(t), CMeasureDb::kReadFailed);

    // Nothing is ever written to it.
    EXPECT_EQ(db.checkTable(true), CMeasureDb::kTableInvalid);
    EXPECT_EQ(db.createTable(), CMeasureDb::kCreateTableFailed);
    EXPECT_EQ(db.appendRow({"Time"}, {QDateTime(QDate(2024, 3, 7), QTime(10, 0))}),
              CMeasureDb::kAppendFailed);
    EXPECT_LT(db.clear(), 0);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("Cannot create table ('VX742_table')\n\nmdbtools"));
    EXPECT_TRUE(messages[1].startsWith("Cannot add data to database.\n\nmdbtools"));
    db.close();
    EXPECT_FALSE(db.isJet());
    QFile copy(path), original(kFixture);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
}

TEST_F(JetMeasureDbTest, LoggerRefusesToOpenAJetFile) {
    EXPECT_EQ(db.open(true), CMeasureDb::kOpenFailed);
    EXPECT_FALSE(db.isOpen());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cannot open database file.\n('" + path + "')\n\nmdbtools"))
        << messages[0].toStdString();
}

// The rule that turns the stored-order rows of a Jet table into a read range.
TEST(JetRange, KeepsWholeDaysInTimeOrder) {
    const auto when = [](int day, int h, int m, int s) {
        return JetValue(JetDateTime{DayCount::fromDateTime(QDateTime(QDate(2024, 3, day), QTime(h, m, s)))});
    };
    const std::vector<std::vector<JetValue>> stored = {
        {when(7, 12, 0, 0), QString("EVENT_START"), std::int64_t(3), 2.5},
        {when(6, 23, 59, 59), QString(), std::int64_t(1), std::monostate{}},
        {std::monostate{}, QString(), std::int64_t(9), 9.0}, // no time
        {when(8, 0, 0, 0), QString(), std::int64_t(5), 5.0}, // the next midnight: outside
        {when(7, 23, 59, 59), QString("EVENT_STOP"), std::monostate{}, 4.5},
        {when(5, 10, 0, 0), QString(), std::int64_t(0), 0.5},
        {QString("2024-03-07 06:00:00"), QString(), std::int64_t(2), 1.5}, // a time kept as text
    };
    const auto collect = [&](std::optional<QDate> from, std::optional<QDate> to) {
        JetRangeCollector collector(from, to);
        for (const auto& row : stored)
            collector.add(row);
        return collector.take(2);
    };

    const auto range = collect(QDate(2024, 3, 6), QDate(2024, 3, 7));
    ASSERT_EQ(range.size(), 2u);
    ASSERT_EQ(range[0].size(), 4u);
    const double expectedFirst[] = {1, 2, 3, -1}; // -1: NULL
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& v = range[0][i].value;
        EXPECT_EQ(v ? *v : -1.0, expectedFirst[i]) << i;
    }
    EXPECT_FALSE(range[1][0].value);
    EXPECT_EQ(range[1][2].value, 2.5);
    EXPECT_EQ(range[0][2].event, "EVENT_START");
    EXPECT_EQ(DayCount::toDateTime(*range[0][3].time), QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59)));

    EXPECT_EQ(collect(std::nullopt, QDate(2024, 3, 6))[0].size(), 2u);
    EXPECT_EQ(collect(QDate(2024, 3, 8), std::nullopt)[0].size(), 1u);
    // No bound: every row, the one without a time first.
    const auto all = collect(std::nullopt, std::nullopt);
    ASSERT_EQ(all[0].size(), stored.size());
    EXPECT_FALSE(all[0][0].time);
    EXPECT_EQ(all[0][1].value, 0.0);
}

} // namespace
