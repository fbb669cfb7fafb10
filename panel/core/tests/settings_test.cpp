/*
 * Drives CSettings through real files in a temporary folder: load, change, save, then compare
 * either the bytes or a freshly loaded store. A store carries a changed flag, which load() sets
 * when a key is missing or has to be replaced, and without which save() leaves the file alone.
 * Problems reach the user through onMessage, while load() and save() return 0 even then. Both also
 * create or remove the autostart entry, so tests that switch it on point XDG_CONFIG_HOME at a
 * temporary folder first.
 */
#include "core/settings.h"

#include "core/autostart.h"
#include "core/ini_file.h"
#include "core/language.h"
#include "core/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Serves as the exact output expected from saving a default store and as the base that other tests
// alter. Order and spelling both count: some switches are written as 0 or 1, others as True or
// False, and colours as decimal red,green,blue.
const QByteArray kDefaultFile = "[SETTINGS]\n"
                                "tcp_adr=127.0.0.1\n"
                                "tcp_port=502\n"
                                "com_name=COM1\n"
                                "com_speed=0\n"
                                "com_parity=0\n"
                                "com_stop=2\n"
                                "com_bits=3\n"
                                "modbus_adr=1\n"
                                "modbus_mode=0\n"
                                "modbus_timeout=100\n"
                                "modbus_responce=3\n"
                                "modbus_lost_connect=5\n"
                                "win_fullscreen=1\n"
                                "win_multicopy=0\n"
                                "win_autorun=0\n"
                                "win_autoconn=0\n"
                                "win_language=0\n"
                                "win_sel1list=3\n"
                                "win_sel2list=4\n"
                                "win_sel3list=5\n"
                                "gdi_color_text_value=128,0,0\n"
                                "gdi_color_bk_value=213,219,210\n"
                                "gdi_color_text=0,0,0\n"
                                "gdi_color_bk=213,219,210\n"
                                "db_bEnable=False\n"
                                "db_dwTime=1\n"
                                "db_new_path=\n"
                                "bEnableLegendGr1=True\n"
                                "bEnableLegendGr2=True\n"
                                "db_grp_color_bk=0,32,0\n"
                                "db_grp_color_text=0,192,192\n"
                                "db_grp_color_line=192,192,192\n"
                                "db_grp_color_cursor=0,255,0\n"
                                "db_grp_color_1=81,108,238\n"
                                "db_grp_color_2=221,230,68\n"
                                "db_grp_color_3=241,35,77\n"
                                "db_grp_color_4=0,204,204\n"
                                "db_grp_color_5=245,28,251\n"
                                "db_grp_height=1\n"
                                "db_grp_enablex=True\n"
                                "db_grp_enabley=True\n"
                                "db_grp_enablep=False\n";

// Every field of the store, to compare whole objects.
// clang-format off
#define VX_NUMBER_FIELDS(X) \
    X(tcp_port) X(com_speed) X(com_parity) X(com_stop) X(com_bits) X(modbus_adr) \
    X(modbus_mode) X(modbus_timeout) X(modbus_responce) X(modbus_lost_connect) X(win_fullscreen) \
    X(win_multicopy) X(win_autorun) X(win_autoconn) X(win_language) X(win_sel1list) X(win_sel2list) \
    X(win_sel3list) X(gdi_color_text_value) X(gdi_color_bk_value) X(gdi_color_text) X(gdi_color_bk) \
    X(db_bEnable) X(db_dwTime) X(bEnableLegendGr1) X(bEnableLegendGr2) X(db_grp_color_bk) \
    X(db_grp_color_text) X(db_grp_color_line) X(db_grp_color_cursor) X(db_grp_color_1) \
    X(db_grp_color_2) X(db_grp_color_3) X(db_grp_color_4) X(db_grp_color_5) X(db_grp_height) \
    X(db_grp_enablex) X(db_grp_enabley) X(db_grp_enablep)
// clang-format on

QStringList fieldsOf(const CSettings& s) {
    // The texts are read through getters, unlike the numbers, so they are listed by hand.
    QStringList fields{QStringLiteral("tcp_adr=") + s.tcp_adr(), QStringLiteral("com_name=") + s.com_name(),
                       QStringLiteral("db_new_path=") + s.db_new_path()};
// Gives each number as "name=value", for example "tcp_port=502", so a failed comparison names the
// field. Widening to qint64 lets signed numbers and unsigned colours share one format.
#define VX_LIST_FIELD(name) fields << QStringLiteral(#name "=%1").arg(qint64(s.name.load()));
    VX_NUMBER_FIELDS(VX_LIST_FIELD)
#undef VX_LIST_FIELD
    return fields;
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
  public:
    // The old value is read in the initialiser list, before the body overwrites it.
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() { qputenv(m_name, m_old); }

  private:
    // Only the pointer is kept, so the name has to outlive the object; the callers pass literals.
    const char* m_name;
    QByteArray m_old;
};

// Gives each test a folder of its own, a store bound to a settings.ini in it that does not exist
// yet, and a list of the messages that store reports. Stores made inside a test report to the list
// only if they are given a handler too.
class SettingsTest : public testing::Test {
  protected:
    SettingsTest() : settings(dir.filePath(QStringLiteral("settings.ini"))) {
        settings.onMessage = [this](const QString& text) { messages << text; };
    }
    QString path() const { return settings.filePath(); }
    // Replaces the whole content. A failed assertion in here leaves only this helper, and the
    // calling test runs on.
    void write(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty.
    QByteArray read() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A complete default file with one value replaced by raw text.
    void writeDefaultsWith(const char* key, const QString& value) const {
        // The other keys stay complete, so a changed flag after loading can only come from the key
        // under test.
        write(kDefaultFile);
        ASSERT_TRUE(CIniFile::writeString(path(), QStringLiteral("SETTINGS"), QLatin1String(key), value));
    }

    // Must stay above the store: members are built in the order of declaration, and the store's
    // path is taken from this folder.
    QTemporaryDir dir;
    CSettings settings;
    QStringList messages;
};

} // namespace

// The first round runs without a file and the second with one of zero bytes; the store treats both
// as a first start and reports neither.
TEST_F(SettingsTest, MissingOrEmptyFileGivesDefaultsAndMarksChanged) {
    const QStringList defaults = fieldsOf(CSettings());
    for (bool createEmpty : {false, true}) {
        if (createEmpty)
            write(QByteArray());
        CSettings loaded(path());
        EXPECT_EQ(loaded.load(), 0);
        EXPECT_EQ(fieldsOf(loaded), defaults);
        // The keys are missing, so the next save will write them.
        EXPECT_TRUE(loaded.changed());
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsTest, SavedFileHoldsEveryKeyInOrderWithItsFormat) {
    // Nothing was altered, and without the flag save() would not create the file.
    settings.setChanged(true);
    EXPECT_EQ(settings.save(), 0);
    EXPECT_FALSE(settings.changed());
    EXPECT_EQ(read(), kDefaultFile);

    CSettings loaded(path());
    loaded.load();
    EXPECT_FALSE(loaded.changed()); // a complete file leaves nothing to write
}

TEST_F(SettingsTest, ValuesAreConvertedAsTheFileFormatDefines) {
    const QString longText(300, QLatin1Char('x'));
    // The key gets the raw value, then the named field must hold the expected number. The last
    // member tells whether loading has to mark the store for saving.
    struct Case {
        const char* key;
        QString value;
        const char* field;
        qint64 expected;
        bool changed;
    };
    // Numbers are read up to the first character that does not fit: "-12x" gives -12, "abc" gives
    // 0, and too large a number stops at INT_MAX. Of the long row only 19 characters count, 18
    // zeros and the 1. Colours keep red in the lowest byte, so "10,20" is 0x0A + 0x1400 =
    // 0x00140A. A part above 255 spills into the next byte: 300 is 0x12C. A blank after a comma is
    // skipped, but one before it ends the reading.
    const Case cases[] = {
        {"com_speed", QStringLiteral("abc"), "com_speed", 0, false},
        {"tcp_port", QStringLiteral("-12x"), "tcp_port", -12, false},
        {"tcp_port", QStringLiteral("99999999999"), "tcp_port", INT_MAX, false},
        {"modbus_timeout", QStringLiteral("0000000000000000001234"), "modbus_timeout", 1,
         false}, // 19 characters
        {"tcp_port", QString(), "tcp_port", 502, true},
        {"db_bEnable", QStringLiteral("true"), "db_bEnable", 1, false},
        {"db_bEnable", QStringLiteral("yes"), "db_bEnable", 0, false},
        {"bEnableLegendGr1", QStringLiteral("fAlSe"), "bEnableLegendGr1", 0, false},
        {"bEnableLegendGr1", QStringLiteral("1"), "bEnableLegendGr1", 1, false},
        {"db_grp_enablep", QString(), "db_grp_enablep", 0, true},
        {"gdi_color_bk", QStringLiteral("10,20"), "gdi_color_bk", 0x00140A, false},
        {"gdi_color_bk", QStringLiteral("1, 2,3"), "gdi_color_bk", 0x030201, false},
        {"gdi_color_bk", QStringLiteral("1 ,2,3"), "gdi_color_bk", 0x000001, false},
        {"gdi_color_bk", QStringLiteral("300,0,1"), "gdi_color_bk", 0x01012C, false},
        {"gdi_color_bk", QStringLiteral("red"), "gdi_color_bk", 0, false},
        {"gdi_color_bk", QString(), "gdi_color_bk", 0xD2DBD5, true},
        {"db_dwTime", QStringLiteral("0"), "db_dwTime", 1, true},
        {"db_dwTime", QStringLiteral("x"), "db_dwTime", 1, true},
        {"db_grp_height", QStringLiteral("0"), "db_grp_height", 1, true},
        {"db_grp_height", QStringLiteral("3"), "db_grp_height", 3, false},
        {"win_language", QStringLiteral("5"), "win_language", 5, false}, // ranges are the users' to guard
    };
    // The flag follows one pattern: an empty value, or a zero in db_dwTime and db_grp_height, is
    // replaced by the default and marked, while odd text that still converts is taken as it is and
    // not marked.
    for (const Case& c : cases) {
        writeDefaultsWith(c.key, c.value);
        CSettings loaded(path());
        loaded.load();
        const QString expected = QStringLiteral("%1=%2").arg(QLatin1String(c.field)).arg(c.expected);
        // Whole entries are compared, so "tcp_port=50" would not pass for "tcp_port=502".
        EXPECT_TRUE(fieldsOf(loaded).contains(expected)) << c.key << "=" << c.value.toStdString();
        EXPECT_EQ(loaded.changed(), c.changed) << c.key << "=" << c.value.toStdString();
    }

    // Texts: at most 255 characters; empty means the default, without marking a change.
    writeDefaultsWith("tcp_adr", longText);
    // 300 characters are in the file, and loading keeps the first 255.
    settings.load();
    EXPECT_EQ(settings.tcp_adr(), longText.left(255));
    writeDefaultsWith("com_name", QString());
    // A new store, so the default cannot be left over from an earlier load.
    CSettings emptyText(path());
    emptyText.load();
    EXPECT_EQ(emptyText.com_name(), QStringLiteral("COM1"));
    EXPECT_FALSE(emptyText.changed());
}

TEST_F(SettingsTest, NonDefaultObjectSurvivesTheRoundTrip) {
    settings.set_tcp_adr(QStringLiteral("10.1.2.3"));
    settings.set_com_name(QStringLiteral("/dev/ttyUSB0"));
    settings.set_db_new_path(QString::fromUtf8(" /data/база данных ")); // a folder name may end in a blank
    // Each number gets a value of its own, so two fields that swapped their keys would show up.
    // The flags, two colours and the autostart switch are set again below.
    int next = 7;
#define VX_SET_FIELD(name) settings.name.store(next++);
    VX_NUMBER_FIELDS(VX_SET_FIELD)
#undef VX_SET_FIELD
    // Flags and colours have their own value sets.
    for (auto* flag : {&settings.db_bEnable, &settings.bEnableLegendGr1, &settings.bEnableLegendGr2,
                       &settings.db_grp_enablex, &settings.db_grp_enabley, &settings.db_grp_enablep})
        flag->store(flag == &settings.db_bEnable || flag == &settings.db_grp_enablep ? 1 : 0);
    // Red is the low byte: 0x02, 0x01 and 0xFF are written as "2,1,255".
    settings.gdi_color_bk.store(0x00FF0102);
    settings.db_grp_color_5.store(0x00000000);
    // The loop above left a number other than zero here, and this test does not redirect the
    // config folder, so saving would put an autostart entry into the user's own.
    settings.win_autorun.store(0);
    settings.setChanged(true);
    settings.save();

    CSettings loaded(path());
    EXPECT_EQ(loaded.load(), 0);
    EXPECT_EQ(fieldsOf(loaded), fieldsOf(settings));
    EXPECT_FALSE(loaded.changed());
    // The line ends on both sides tie the match to a whole line.
    EXPECT_TRUE(read().contains("\ndb_bEnable=True\n"));
    EXPECT_TRUE(read().contains("\ngdi_color_bk=2,1,255\n"));

    loaded.resetDefaults();
    EXPECT_EQ(fieldsOf(loaded), fieldsOf(CSettings()));
}

TEST_F(SettingsTest, SaveWithoutChangeLeavesTheFileAlone) {
    // The note would be lost if the file were rebuilt from the fields alone.
    write(kDefaultFile + "; hand-written note\n");
    {
        // Dates the file three days back, so that even an immediate rewrite shows in its time.
        // ReadWrite keeps the content, and the block closes the file before the time is read.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    const QDateTime modified = QFileInfo(path()).lastModified();
    settings.load();
    // The added note must not count as a missing key, otherwise the save below would have a reason
    // to write.
    ASSERT_FALSE(settings.changed());
    settings.tcp_port.store(1); // changed without the flag: not written
    EXPECT_EQ(settings.save(), 0);
    EXPECT_EQ(read(), kDefaultFile + "; hand-written note\n");
    EXPECT_EQ(QFileInfo(path()).lastModified(), modified);
}

TEST_F(SettingsTest, SaveKeepsOtherSectionsKeysAndLineEnds) {
    // Section and key names differ in case from those the store writes, one key appears twice, and
    // a foreign key and two foreign sections surround them.
    write(
        "[Window]\r\nx=1\r\n[settings]\r\nTCP_PORT=1\r\ntcp_port=2\r\nunknown=kept\r\n\r\n[Tail]\r\ny=2\r\n");
    settings.load();
    EXPECT_EQ(settings.tcp_port.load(), 1); // the first of duplicate keys wins
    // The new value goes into the line that was read, so TCP_PORT becomes 600 in its old spelling
    // while the duplicate keeps its 2.
    settings.tcp_port.store(600);
    settings.setChanged(true);
    settings.save();

    const QByteArray file = read();
    // Missing keys are added after the section's last filled line, here right behind the unknown
    // one.
    EXPECT_TRUE(
        file.startsWith("[Window]\r\nx=1\r\n[settings]\r\nTCP_PORT=600\r\ntcp_port=2\r\nunknown=kept\r\n"
                        "tcp_adr=127.0.0.1\r\n"));
    // The blank line that sets off the next section stays behind the added keys.
    EXPECT_TRUE(file.endsWith("db_grp_enablep=False\r\n\r\n[Tail]\r\ny=2\r\n"));
    EXPECT_FALSE(file.contains("\n\n")) << "all line ends stay CRLF";
}

// Damaged text loads as far as it can be read, and the next save writes a clean section.
TEST_F(SettingsTest, DamagedFilesLoadAndAreRepairedBySave) {
    // A line of 8 MiB without an equals sign and one of 100000 equals signs come before the
    // section. The whole stays within the size limit, so it has to be read and not refused.
    QByteArray enormous = "[Other]\nkeep=me\n";
    enormous += QByteArray(8 * 1024 * 1024, 'x') + "\n" + QByteArray(100000, '=') + "\n";
    enormous += "[SETTINGS]\ntcp_port=4242\n";

    // Each content holds a foreign section with one value, to show that the repair does not cost
    // the user other data. The truncated one stops in the middle of a line, and its last value
    // still counts.
    const struct {
        const char* name;
        QByteArray content;
        int tcpPort;
    } files[] = {
        {"truncated", "[Other]\nkeep=me\n[SETTINGS]\ntcp_port=50", 50},
        {"enormous", enormous, 4242},
        {"control characters", "[Other]\nkeep=me\n\x01\x02=\x7f\n\x1b[SETTINGS]x\n[SETTINGS]\ntcp_port=52\n",
         52},
    };
    for (const auto& f : files) {
        write(f.content);
        CSettings loaded(path());
        EXPECT_EQ(loaded.load(), 0);
        EXPECT_EQ(loaded.tcp_port.load(), f.tcpPort) << f.name;
        // A key that the damaged file lacks falls back to its default.
        EXPECT_EQ(loaded.com_name(), QStringLiteral("COM1")) << f.name;
        // Forces the write, which completes the section with the missing keys.
        loaded.setChanged(true);
        loaded.save();

        CIniFile saved;
        ASSERT_EQ(saved.load(path()), CIniFile::LoadResult::Loaded) << f.name;
        EXPECT_EQ(saved.value(QStringLiteral("Other"), QStringLiteral("keep")), QStringLiteral("me"))
            << f.name;
        CSettings reloaded(path());
        reloaded.load();
        // An unset flag on the second load proves that the section now holds all its keys.
        EXPECT_FALSE(reloaded.changed()) << f.name;
        EXPECT_EQ(fieldsOf(reloaded), fieldsOf(loaded)) << f.name;
    }
}

// A file beyond any sensible size is the user's, not damage: it is not read, the user is told so, and no
// save replaces it.
TEST_F(SettingsTest, OversizedFileIsRefusedWithAMessageAndNeverOverwritten) {
    {
        // The block closes the file before the store opens it.
        QFile huge(path());
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[SETTINGS]\ntcp_port=1\n");
        // One byte over the limit, the smallest size that is refused.
        ASSERT_TRUE(huge.resize(CIniFile::kMaxFileBytes + 1)); // sparse: costs no disk space
    }
    const QString problem = CIniFile::problemText(CIniFile::LoadResult::TooLarge, path());
    // The message has to name the limit and the file, so the user can tell what to do about it.
    EXPECT_TRUE(problem.contains(QStringLiteral("64"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(path()))) << problem.toStdString();

    EXPECT_EQ(settings.load(), 0);
    // The file says 1, so the default 502 shows that nothing was taken from its readable
    // beginning.
    EXPECT_EQ(settings.tcp_port.load(), 502);
    EXPECT_EQ(messages, QStringList{problem});
    // Cleared so that the message from saving is counted by itself.
    messages.clear();

    settings.tcp_port.store(600);
    settings.setChanged(true);
    EXPECT_EQ(settings.save(), 0);
    EXPECT_EQ(messages, QStringList{problem}); // a save that keeps the file says why
    EXPECT_EQ(QFileInfo(path()).size(), CIniFile::kMaxFileBytes + 1);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The two lines written above are 11 bytes each.
    EXPECT_EQ(file.read(22), QByteArray("[SETTINGS]\ntcp_port=1\n"));
}

// A file that cannot be understood is named with the reason; the settings are the defaults, and no save
// of the run replaces the file, not even after it was put right meanwhile: the fields were never its.
TEST_F(SettingsTest, FilesThatCannotBeUnderstoodAreNamedAndNeverOverwritten) {
    using R = CIniFile::LoadResult;
    // A repeatable mix: 7919 is odd, so 256 steps in a row run through all the byte values,
    // starting 0, 239, 222. The 239 opens a UTF-8 sequence that 222 cannot continue, so the
    // expected result is bad encoding although a NUL comes first.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 256);
    // Each letter is followed by a zero byte, low byte first. All of that is valid UTF-8, so the
    // zero bytes are what gives the file away.
    QByteArray utf16WithoutMark;
    for (char c : QByteArray("[SETTINGS]\ntcp_port=4242\n"))
        utf16WithoutMark += QByteArray(1, c) + '\0';
    // In this encoding a Cyrillic letter is a single byte, and such a run is not valid UTF-8.
    QByteArray windows1251 = kDefaultFile;
    windows1251.replace("db_new_path=\n", "db_new_path=C:\\\xC1\xE0\xE7\xE0\n"); // "База"

    // The line is the one the message names. db_new_path is the 27th key below the section header,
    // hence 28, and the binary part begins after two text lines, hence 3. A single byte-order mark
    // is accepted; the second one is the stray.
    const struct {
        const char* name;
        QByteArray content;
        R result;
        int line;
    } files[] = {
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + kDefaultFile, R::StrayByteOrderMark, 1},
        {"Windows-1251", windows1251, R::BadEncoding, 28},
        {"binary", "[SETTINGS]\ntcp_port=4242\n" + binary, R::BadEncoding, 3},
        {"UTF-16 without a mark", utf16WithoutMark, R::HoldsNul, 1},
    };
    const QStringList defaults = fieldsOf(CSettings());
    for (const auto& f : files) {
        QByteArray content = f.content;
        // Makes the file differ from the defaults, so a store that read it in spite of the problem
        // would be noticed. Two of the contents carry 4242 from the start.
        content.replace("tcp_port=502\n", "tcp_port=4242\n");
        write(content);
        const QString problem = CIniFile::problemText(f.result, path(), f.line);
        messages.clear();
        CSettings loaded(path());
        // The fixture's handler belongs to its own store, so this one needs another.
        loaded.onMessage = [this](const QString& text) { messages << text; };
        EXPECT_EQ(loaded.load(), 0);
        EXPECT_EQ(fieldsOf(loaded), defaults) << f.name;
        EXPECT_EQ(messages, QStringList{problem}) << f.name << ": " << messages.join(u'|').toStdString();

        loaded.tcp_port.store(600);
        loaded.setChanged(true);
        EXPECT_EQ(loaded.save(), 0);
        EXPECT_EQ(read(), content) << f.name;

        // The file is valid now, but this store still holds defaults that were not read from it,
        // and writing them could wipe out what the user put right.
        write(kDefaultFile); // put right while the program runs
        loaded.setChanged(true);
        loaded.save();
        EXPECT_EQ(read(), kDefaultFile) << f.name;
        // One message from loading and one from each of the two saves.
        EXPECT_EQ(messages, (QStringList{problem, problem, problem})) << f.name;
    }

    // Once the file reads again, the store writes it again.
    CSettings fixed(path());
    fixed.load();
    fixed.tcp_port.store(600);
    fixed.setChanged(true);
    fixed.save();
    EXPECT_TRUE(read().contains("\ntcp_port=600\n"));
}

// A UTF-16 file with its byte-order mark, as some editors save text, is read and stays UTF-16.
TEST_F(SettingsTest, Utf16FileIsReadAndKeepsItsEncoding) {
    // Uses CRLF, so the comparison at the end covers the line ends as well as the encoding.
    QString text = QString::fromLatin1(kDefaultFile).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("db_new_path=\r\n"), QString::fromUtf8("db_new_path=/data/база\r\n"));
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder utf16(encoding, QStringConverter::Flag::WriteBom);
        write(utf16(text));
        CSettings loaded(path());
        loaded.load();
        EXPECT_EQ(loaded.db_new_path(), QString::fromUtf8("/data/база"));
        EXPECT_FALSE(loaded.changed()); // every key was found
        EXPECT_TRUE(messages.isEmpty());

        loaded.tcp_port.store(600);
        loaded.setChanged(true);
        loaded.save();
        // An encoder writes the mark once, at the start of its output, so the first one cannot be
        // used again.
        QStringEncoder again(encoding, QStringConverter::Flag::WriteBom);
        QString expected = text;
        expected.replace(QStringLiteral("tcp_port=502"), QStringLiteral("tcp_port=600"));
        // Compares bytes: the mark, the byte order, the Cyrillic path and the other lines must all
        // come back, with only the port changed.
        EXPECT_EQ(read(), QByteArray(again(expected)));
    }
}

// As other systems' editors save it: a byte-order mark before the section, values in double quotes.
TEST_F(SettingsTest, ByteOrderMarkAndQuotedValuesAreRead) {
    QByteArray text = "\xEF\xBB\xBF" + kDefaultFile;
    // One value of each kind is quoted: a number, a text with a blank, a flag and a colour. The
    // quotes have to go before the conversion, as a number starting with a quote would otherwise
    // read as 0.
    text.replace("tcp_port=502\n", "tcp_port=\"4242\"\n");
    text.replace("db_new_path=\n", "db_new_path=\"/data/my base\"\n");
    text.replace("db_bEnable=False\n", "db_bEnable=\"True\"\n");
    text.replace("gdi_color_bk=213,219,210\n", "gdi_color_bk=\"1,2,3\"\n");
    write(text);
    settings.load();
    EXPECT_EQ(settings.tcp_port.load(), 4242);
    EXPECT_EQ(settings.db_new_path(), QStringLiteral("/data/my base"));
    EXPECT_EQ(settings.db_bEnable.load(), 1);
    EXPECT_EQ(settings.gdi_color_bk.load(), 0x030201u);
    EXPECT_FALSE(settings.changed()); // every key was found
    EXPECT_TRUE(messages.isEmpty());

    settings.tcp_port.store(600);
    settings.setChanged(true);
    settings.save();
    const QByteArray saved = read();
    // A mark that hid the section header would make the save append a second section.
    EXPECT_EQ(saved.count("[SETTINGS]"), 1) << saved.toStdString();
    // The mark stays in front, and the rewritten port has lost its quotes.
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[SETTINGS]\ntcp_adr=127.0.0.1\ntcp_port=600\n"));
    CSettings reloaded(path());
    reloaded.load();
    EXPECT_EQ(fieldsOf(reloaded), fieldsOf(settings));
}

TEST_F(SettingsTest, UnwritableOrUnreadableLocationsNeverFail) {
    // Below a regular file nothing can be created; a folder where the file should be cannot be read.
    write("not a folder");
    // The first place lies below a regular file and the second is itself a folder, so neither can
    // be read or written as a settings file.
    for (const QString& location :
         {path() + QStringLiteral("/settings.ini"), dir.filePath(QStringLiteral("sub"))}) {
        QDir().mkpath(dir.filePath(QStringLiteral("sub")));
        CSettings store(location);
        EXPECT_EQ(store.load(), 0);
        EXPECT_EQ(fieldsOf(store), fieldsOf(CSettings()));
        EXPECT_TRUE(store.changed());
        EXPECT_EQ(store.save(), 0);
        // The flag is cleared although nothing could be written, so the same change is not tried
        // again by the next save.
        EXPECT_FALSE(store.changed());
    }
    // The folder must not have been replaced by a file.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir());
}

// Two settings folders with autostart: switching it off in one leaves the other's entry alone.
TEST_F(SettingsTest, EachSettingsFolderHasItsOwnAutostartEntry) {
    QTemporaryDir config, otherHome;
    // Keeps the entries of this test out of the user's own autostart folder.
    const ScopedEnv env("XDG_CONFIG_HOME", config.path());
    // True asks for the plain name, false for one that depends on the settings folder.
    EXPECT_EQ(Autostart::entryFileName(dir.path(), true), QStringLiteral("vxpanel.desktop"));
    const QString mine = Autostart::entryPath(Autostart::entryFileName(dir.path(), false));
    const QString theirs = Autostart::entryPath(Autostart::entryFileName(otherHome.path(), false));
    // With equal names the checks below could not tell the two entries apart.
    ASSERT_NE(mine, theirs);

    CSettings other(QDir(otherHome.path()).filePath(QStringLiteral("settings.ini")));
    other.win_autorun.store(1);
    other.setChanged(true);
    other.save();
    settings.win_autorun.store(1);
    settings.setChanged(true);
    settings.save();
    // Both entries have to exist first, or their presence and absence below would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(mine));
    ASSERT_TRUE(QFileInfo::exists(theirs));

    settings.win_autorun.store(0);
    settings.setChanged(true);
    settings.save();
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo::exists(theirs));
    // Both stores lie outside the program folder, so the plain entry is not touched.
    EXPECT_FALSE(QFileInfo::exists(config.filePath(QStringLiteral("autostart/vxpanel.desktop"))));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsTest, TextsAreLimitedTo255Characters) {
    settings.set_db_new_path(QString(1000, QLatin1Char('p')));
    EXPECT_EQ(settings.db_new_path().size(), 255);
    // Never half a character, which could not be written.
    settings.set_db_new_path(QString(254, QLatin1Char('p')) + QString::fromUtf8("😀"));
    // The last character takes two UTF-16 units, which makes 256. A cut at 255 would fall between
    // them, so both go and 254 remain.
    EXPECT_EQ(settings.db_new_path(), QString(254, QLatin1Char('p')));
}

TEST_F(SettingsTest, AutostartEntryFollowsTheSwitchOnLoadAndSave) {
    QTemporaryDir config;
    const ScopedEnv env("XDG_CONFIG_HOME", config.path());
    // The settings lie outside the program's folder: the entry is this folder's own.
    const QString entry = Autostart::entryPath(Autostart::entryFileName(dir.path(), false));
    ASSERT_TRUE(entry.startsWith(config.filePath(QStringLiteral("autostart/vxpanel-"))));

    // Loading alone has to create the entry when the file asks for it, so no save comes in
    // between.
    writeDefaultsWith("win_autorun", QStringLiteral("1"));
    settings.load();
    ASSERT_TRUE(QFileInfo::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The settings lie outside the program's folder, so the entry must name them.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + AppPaths::executableFile() +
                              QStringLiteral(" --home ") + dir.path()))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=VX-742\n")));

    // Switching off takes effect on saving and removes the entry that loading made.
    settings.win_autorun.store(0);
    settings.setChanged(true);
    settings.save();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsTest, AutostartFailuresAreReported) {
    QTemporaryDir config;
    writeDefaultsWith("win_autorun", QStringLiteral("1"));

    // The config home is a regular file: the autostart folder cannot be made.
    const QString notAFolder = config.filePath(QStringLiteral("file"));
    // The temporary object creates an empty file and closes it at the end of the statement.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    {
        // Ends with the block, before the second half points the variable at a real folder.
        const ScopedEnv env("XDG_CONFIG_HOME", notAFolder);
        settings.load();
        EXPECT_EQ(messages, QStringList{S(Str::AutostartNoAccess)});
        messages.clear();
        settings.win_autorun.store(0);
        settings.setChanged(true);
        settings.save(); // nothing to remove: nothing to report
        EXPECT_TRUE(messages.empty());
    }

    // The folder is there but the entry's place is taken by a folder that cannot be replaced.
    const ScopedEnv env("XDG_CONFIG_HOME", config.path());
    // Makes a folder with the entry's name and puts another inside it, so that it is not empty and
    // a file cannot be moved over it.
    ASSERT_TRUE(QDir().mkpath(Autostart::entryPath(Autostart::entryFileName(dir.path(), false)) +
                              QStringLiteral("/occupied")));
    settings.win_autorun.store(1);
    settings.setChanged(true);
    settings.save();
    EXPECT_EQ(messages, QStringList{S(Str::AutostartSaveFailed)});

    // A message handler may use the store again: a message box runs an event loop.
    settings.onMessage = [this](const QString& text) {
        messages << text;
        // The entry still cannot be written, so a save that reported its failure again from in
        // here would call itself without end.
        settings.save();
    };
    settings.setChanged(true);
    settings.save();
    // The first message is left from the save before the handler was changed. The outer save adds
    // one, and the nested one adds none.
    EXPECT_EQ(messages, (QStringList{S(Str::AutostartSaveFailed), S(Str::AutostartSaveFailed)}));

    // Unset, messages go nowhere.
    settings.onMessage = nullptr;
    // The entry's place is still taken, so this save has a failure to report and must get by
    // without a handler.
    settings.setChanged(true);
    settings.save();
}

TEST(AutostartEntry, ExecLineQuotesArguments) {
    // Covers the escaping in its two layers. An argument with a blank or special characters is put
    // in quotes, with a backslash before each inner quote, dollar sign and backslash; then the
    // value as a whole has its backslashes doubled. One backslash thus becomes two and then four,
    // and an inner quote ends up behind two. A percent sign is doubled, because a single one
    // starts a field code. Plain arguments stay without quotes.
    const QByteArray text = Autostart::entryText(
        QStringLiteral("VX-742"), {QStringLiteral("/opt/vx panel/vxpanel"), QStringLiteral("--home"),
                                   QStringLiteral("/srv/100% \"cfg\"$x\\y"), QStringLiteral("plain")});
    EXPECT_EQ(
        text,
        QByteArray(
            "[Desktop Entry]\nType=Application\nName=VX-742\n"
            "Exec=\"/opt/vx panel/vxpanel\" --home \"/srv/100%% \\\\\"cfg\\\\\"\\\\$x\\\\\\\\y\" plain\n"
            "Terminal=false\n"));
}
