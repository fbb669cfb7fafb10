/*
 * Checks CIniFile against real files in a temporary folder and against byte arrays parsed in
 * memory. The tests pin down two sides: what a reader gets for odd input, and which bytes a write
 * leaves behind. Expected files are compared byte for byte where possible, because a write must
 * not disturb lines it was not asked to change. Several tests write, serialize and parse again, so
 * that reader and writer are held to the same rules.
 */
#include "ini_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Each test gets its own fixture object and so its own empty folder, which QTemporaryDir removes
// afterwards; no file passes from one test to the next.
class IniFileTest : public testing::Test {
  protected:
    QString path(const char* name = "test.ini") const { return dir.filePath(QLatin1String(name)); }
    void write(const QByteArray& bytes, const char* name = "test.ini") const {
        QFile file(path(name));
        // ASSERT works here because the helper returns void. It leaves only the helper: the test
        // itself goes on with the failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const char* name = "test.ini") const {
        QFile file(path(name));
        // A file that can't be opened reads as empty, so comparing with the expected bytes fails
        // instead of crashing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace

// The input has the same key in two sections, spaces around a key and its value, a blank line
// between sections and no line end after the last line, so that each of the writes below meets a
// special case.
TEST_F(IniFileTest, WritesReplaceInPlaceAppendToSectionAndKeepEverythingElse) {
    write("; kept comment\r\n"
          "[Other]\r\n"
          "tcp_port=1\r\n"
          "\r\n"
          "[Settings]\r\n"
          "  Tcp_Port = 77 \r\n"
          "x=y\r\n"
          "\r\n"
          "[Last]\r\n"
          "z=9");
    CIniFile ini;
    ASSERT_EQ(ini.load(path()), CIniFile::LoadResult::Loaded);
    // Section and key are matched without regard to case, and only inside the named section:
    // tcp_port=1 under [Other] stays. The line is rewritten without its spaces but keeps the
    // file's spelling, Tcp_Port.
    EXPECT_TRUE(ini.setValue(QStringLiteral("SETTINGS"), QStringLiteral("tcp_port"), QStringLiteral("502")));
    // A new key goes after the last filled line of its section, before the blank line that
    // separates it from [Last].
    EXPECT_TRUE(ini.setValue(QStringLiteral("settings"), QStringLiteral("new_key"), QStringLiteral("v")));
    // A section not found is added at the end. The unfinished line z=9 must get its line end
    // first, or the header would be glued to it. The value is expected back as UTF-8.
    EXPECT_TRUE(ini.setValue(QStringLiteral("Added"), QStringLiteral("k"), QString::fromUtf8("значение")));
    ASSERT_TRUE(ini.save(path()));
    EXPECT_EQ(read(), QByteArray("; kept comment\r\n"
                                 "[Other]\r\n"
                                 "tcp_port=1\r\n"
                                 "\r\n"
                                 "[Settings]\r\n"
                                 "Tcp_Port=502\r\n"
                                 "x=y\r\n"
                                 "new_key=v\r\n"
                                 "\r\n"
                                 "[Last]\r\n"
                                 "z=9\r\n"
                                 "[Added]\r\n"
                                 "k=значение\r\n"));
}

// One text holds the odd cases together: repeated keys and sections, a comment, a line without an
// equals sign, a NUL and an unclosed header. Every lookup uses a different case from the text.
TEST_F(IniFileTest, ReadsLikeThePlatformReader) {
    static const char text[] = "orphan=before any section\n"
                               "[Sec]\n"
                               "; key=commented\n"
                               "Key = first value  \n"
                               "KEY=second value\n"
                               "empty=\n"
                               "no equals sign\n"
                               "long=12345678901234567890123\n"
                               "nul=ab\0cd\n"
                               "[sec]\n"
                               "other=in a duplicate section\n"
                               "[Sec2\n"
                               "open=bracket\n";
    CIniFile ini;
    // The length is passed explicitly, because a plain C string would end at the embedded NUL; the
    // 1 taken off is the literal's own terminator.
    ini.parse(QByteArray(text, sizeof text - 1)); // the text holds a NUL
    const QString section = QStringLiteral("SEC");
    // The first of two equal keys wins, and the blanks around it are dropped.
    EXPECT_EQ(ini.value(section, QStringLiteral("key")), QStringLiteral("first value"));
    EXPECT_TRUE(ini.hasKey(section, QStringLiteral("EMPTY")));
    // An empty value is still a value: the default is for a missing key only.
    EXPECT_EQ(ini.value(section, QStringLiteral("empty"), QStringLiteral("default")), QString());
    EXPECT_EQ(ini.value(section, QStringLiteral("missing"), QStringLiteral("default")),
              QStringLiteral("default"));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("; key")));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("no equals sign")));
    // A key above the first header belongs to no section.
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("orphan")));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("other"))); // the first of duplicate sections wins
    // The value ends at the NUL, and "cd" is dropped.
    EXPECT_EQ(ini.value(section, QStringLiteral("nul")), QStringLiteral("ab"));
    // A header without its closing bracket still opens a section.
    EXPECT_EQ(ini.value(QStringLiteral("sec2"), QStringLiteral("open")), QStringLiteral("bracket"));

    // A buffer of N characters holds N - 1 of them, for a found value and for the default alike.
    EXPECT_EQ(ini.value(section, QStringLiteral("long"), QString(), 20),
              QStringLiteral("1234567890123456789"));
    EXPECT_EQ(ini.value(section, QStringLiteral("missing"), QStringLiteral("abcdef"), 4),
              QStringLiteral("abc"));
    // A buffer of 1 has room for the terminator alone, so nothing of the value is returned.
    EXPECT_EQ(ini.value(section, QStringLiteral("key"), QString(), 1), QString());
}

// The added line takes over the file's LF, and k=1 gets the line end it lacked before j=2 follows.
TEST_F(IniFileTest, KeepsLfLineEndsAndRepairsAMissingLastLineEnd) {
    write("[A]\nk=1");
    ASSERT_TRUE(CIniFile::writeString(path(), QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2")));
    EXPECT_EQ(read(), QByteArray("[A]\nk=1\nj=2\n"));
}

// Whatever a caller passes must stay one line of the file: line breaks in a value are replaced,
// and names that would read back as something else are refused.
TEST_F(IniFileTest, ValuesCannotAddLinesAndBadKeysAreRefused) {
    CIniFile ini;
    // Accepted, but \r and \n each become a space, so "a\r\n[Evil]" turns into "a  [Evil]" with
    // two spaces.
    EXPECT_TRUE(ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\n[Evil]\nx=1")));
    // An equals sign would split the key at the wrong place, a leading bracket would make a
    // header, and a semicolon or # in front a comment. A key of blanks would be empty once
    // trimmed.
    for (const char* bad : {"", "  ", "a=b", "[x", ";c", "#c"})
        EXPECT_FALSE(ini.setValue(QStringLiteral("S"), QLatin1String(bad), QStringLiteral("v"))) << bad;
    // A closing bracket inside the name would end the header early.
    EXPECT_FALSE(ini.setValue(QStringLiteral("S]x"), QStringLiteral("k"), QStringLiteral("v")));

    CIniFile reread;
    // Parsing the serialized text shows what a later run would see, not just what the object holds
    // in memory.
    reread.parse(ini.serialize());
    EXPECT_EQ(reread.value(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("a  [Evil] x=1"));
    EXPECT_FALSE(reread.hasKey(QStringLiteral("Evil"), QStringLiteral("x")));
}

// A missing file is an ordinary start, with defaults on reading and a new file on writing. A
// folder or an oversized file is a failure, and there a write must refuse rather than replace what
// it could not read.
TEST_F(IniFileTest, MissingUnwritableAndOversizedFiles) {
    CIniFile ini;
    EXPECT_EQ(ini.load(path("absent.ini")), CIniFile::LoadResult::Missing);
    EXPECT_EQ(CIniFile::readString(path("absent.ini"), QStringLiteral("S"), QStringLiteral("k"),
                                   QStringLiteral("d"), 20),
              QStringLiteral("d"));

    // A new file gets the section and the key.
    ASSERT_TRUE(CIniFile::writeString(path("new.ini"), QStringLiteral("VX742config"), QStringLiteral("151"),
                                      QStringLiteral("200")));
    // With no earlier line ends to follow, a new file uses LF.
    EXPECT_EQ(read("new.ini"), QByteArray("[VX742config]\n151=200\n"));

    // No file can be made below a regular file, and a folder is no ini file.
    EXPECT_FALSE(CIniFile::writeString(path("new.ini") + QStringLiteral("/x.ini"), QStringLiteral("S"),
                                       QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(ini.load(dir.path()), CIniFile::LoadResult::Unreadable);
    EXPECT_FALSE(
        CIniFile::writeString(dir.path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));

    // An oversized file is neither parsed nor overwritten key by key.
    {
        // The inner block closes the file before it is loaded below.
        QFile huge(path("huge.ini"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // Valid content at the start, so that a parser reading even a part of the file would find
        // the key.
        huge.write("[S]\nk=v\n");
        // One byte over the limit, the smallest size that must be refused.
        ASSERT_TRUE(huge.resize(CIniFile::kMaxFileBytes + 1)); // sparse: costs no disk space
    }
    EXPECT_EQ(ini.load(path("huge.ini")), CIniFile::LoadResult::TooLarge);
    // The refused load leaves no keys in the object.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("S"), QStringLiteral("k")));
    EXPECT_FALSE(CIniFile::writeString(path("huge.ini"), QStringLiteral("S"), QStringLiteral("k"),
                                       QStringLiteral("v")));
    // The unchanged length shows that the refused write did not replace the file.
    EXPECT_EQ(QFileInfo(path("huge.ini")).size(), CIniFile::kMaxFileBytes + 1);
}

// Files saved by editors of other systems: a byte-order mark before the first section, quoted values.
TEST_F(IniFileTest, ByteOrderMarkAndQuotedValues) {
    write("\xEF\xBB\xBF[S]\r\n"
          "plain=\"5\"\r\n"
          "spaced =  \" a b \"  \r\n"
          "inner=a\"b\"\r\n"
          "twice=\"\"x\"\"\r\n"
          "lone=\"\r\n"
          "open=\"x\r\n");
    CIniFile ini;
    ASSERT_EQ(ini.load(path()), CIniFile::LoadResult::Loaded);
    const QString s = QStringLiteral("s");
    // Blanks outside the quotes go first, then one pair of enclosing quotes; blanks inside it
    // stay. Two pairs therefore leave one, and a quote without a partner, or quotes in the middle,
    // are kept as text.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"plain", "5"},     {"spaced", " a b "}, {"inner", "a\"b\""},
        {"twice", "\"x\""}, {"lone", "\""},      {"open", "\"x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.value(s, QLatin1String(c.key)), QString::fromUtf8(c.value)) << c.key;
    // The 20-character buffer counts the value without its quotes.
    write("[S]\nlong=\"1234567890123456789012\"\n", "long.ini");
    // The 22 digits are cut to 19, the buffer of 20 less its terminator. Counting the opening
    // quote would leave only 18.
    EXPECT_EQ(CIniFile::readString(path("long.ini"), s, QStringLiteral("long"), QString(), 20),
              QStringLiteral("1234567890123456789"));

    // Writing finds the section behind the mark instead of adding a second one, and keeps the mark;
    // a value that is itself quoted reads back as it was written.
    ASSERT_TRUE(
        CIniFile::writeString(path(), QStringLiteral("S"), QStringLiteral("plain"), QStringLiteral("6")));
    // Reading strips one pair of quotes, so a value with quotes of its own survives only if the
    // writer allows for that.
    ASSERT_TRUE(CIniFile::writeString(path(), QStringLiteral("S"), QStringLiteral("quoted"),
                                      QStringLiteral("\"q\"")));
    const QByteArray saved = read();
    // The old line plain="5" is replaced where it stood, directly below the header.
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[S]\r\nplain=6\r\n")) << saved.toStdString();
    EXPECT_EQ(saved.count("[S]"), 1);
    ASSERT_EQ(ini.load(path()), CIniFile::LoadResult::Loaded);
    EXPECT_EQ(ini.value(s, QStringLiteral("quoted")), QStringLiteral("\"q\""));
    // A line not written to keeps its quotes, and with them its blanks, through both saves.
    EXPECT_EQ(ini.value(s, QStringLiteral("spaced")), QStringLiteral(" a b "));
}

// Random bytes, with the characters that matter to the format over-represented, never break
// parsing, and a value written into such a document reads back.
TEST_F(IniFileTest, SurvivesBinaryInput) {
    // A fixed seed gives the same documents on every run, so the round number in a failure message
    // is enough to repeat it.
    std::mt19937 random(742);
    const char special[] = {'[', ']', '=', '\r', '\n', '\0', ';', ' '};
    for (int round = 0; round < 50; ++round) {
        // Lengths run from 0 to 4095, so an empty document can occur too.
        QByteArray bytes(int(random() % 4096), '\0');
        // About one byte in three is drawn from the special characters; evenly spread bytes would
        // seldom form headers or key lines.
        for (char& c : bytes)
            c = random() % 3 == 0 ? special[random() % sizeof special] : char(random());
        CIniFile ini;
        ini.parse(bytes);
        // Must succeed whatever the bytes before it hold, such as an unfinished last line.
        ASSERT_TRUE(ini.setValue(QStringLiteral("Probe"), QStringLiteral("key"), QStringLiteral("value")));
        CIniFile reread;
        reread.parse(ini.serialize());
        // Looked up in another case than it was written, so matching without regard to case is
        // covered here as well.
        EXPECT_EQ(reread.value(QStringLiteral("probe"), QStringLiteral("KEY")), QStringLiteral("value"))
            << "round " << round;
    }
}
