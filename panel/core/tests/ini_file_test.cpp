/*
 * Checks CIniFile against exact bytes: a test puts raw text into a file or straight into parse,
 * changes keys, and compares either the bytes written or what a second object reads back. Two
 * routes are covered, the object's own load, setValue and save or serialize, and the static
 * readString and writeString that take a path for one key. Across both runs one rule: a document
 * keeps its encoding, line ends and untouched lines, and a file that load refuses is left byte for
 * byte as it was. File tests work inside the fixture's temporary folder, so they share no state
 * with each other.
 */
#include "core/ini_file.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder,
// which QTemporaryDir removes with its files when the fixture is destroyed.
class IniFileTest : public testing::Test {
  protected:
    QString path(const char* name = "test.ini") const { return dir.filePath(QLatin1String(name)); }
    // Opening with WriteOnly drops the old content, so a test can call this repeatedly for one
    // name. Text mode is left off, so CR and LF reach the disk as given. The file is closed on
    // return, before the code under test opens it. The function must return void because
    // ASSERT_TRUE returns from it; a failure there marks the test as failed but does not stop the
    // caller.
    void write(const QByteArray& bytes, const char* name = "test.ini") const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives the raw bytes with no line end conversion. A file that cannot be opened also gives an
    // empty array, so a comparison with expected text fails in that case too.
    QByteArray read(const char* name = "test.ini") const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace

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
    // The section and key are matched without regard to case, so this hits Tcp_Port in [Settings]
    // and not the tcp_port of [Other]. The line stays in its place with the file's spelling of the
    // key, but the blanks around it go: "  Tcp_Port = 77 " becomes "Tcp_Port=502".
    EXPECT_TRUE(ini.setValue(QStringLiteral("SETTINGS"), QStringLiteral("tcp_port"), QStringLiteral("502")));
    // A new key goes after the last filled line of its section, here x=y, and so before the blank
    // line that sets off [Last].
    EXPECT_TRUE(ini.setValue(QStringLiteral("settings"), QStringLiteral("new_key"), QStringLiteral("v")));
    // A section that does not exist is added at the end. The file ends in "z=9" without a line
    // end, so one has to be written first, or the header would become part of that value.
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

TEST_F(IniFileTest, ReadsLikeThePlatformReader) {
    static const char text[] = "orphan=before any section\n"
                               "[Sec]\n"
                               "; key=commented\n"
                               "Key = first value  \n"
                               "KEY=second value\n"
                               "empty=\n"
                               "no equals sign\n"
                               "long=12345678901234567890123\n"
                               "[sec]\n"
                               "other=in a duplicate section\n"
                               "[Sec2\n"
                               "open=bracket\n";
    CIniFile ini;
    ASSERT_EQ(ini.parse(text), CIniFile::LoadResult::Loaded);
    const QString section = QStringLiteral("SEC");
    // Both Key and KEY match; the first one wins, and the blanks around its value are dropped.
    EXPECT_EQ(ini.value(section, QStringLiteral("key")), QStringLiteral("first value"));
    EXPECT_TRUE(ini.hasKey(section, QStringLiteral("EMPTY")));
    // A key that is present but empty gives an empty text. The default is only for a key that is
    // not there.
    EXPECT_EQ(ini.value(section, QStringLiteral("empty"), QStringLiteral("default")), QString());
    EXPECT_EQ(ini.value(section, QStringLiteral("missing"), QStringLiteral("default")),
              QStringLiteral("default"));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("; key")));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("no equals sign")));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("orphan")));
    EXPECT_FALSE(ini.hasKey(section, QStringLiteral("other"))); // the first of duplicate sections wins
    // The header "[Sec2" lacks its closing bracket and still starts a section, so the line after
    // it does not fall into [sec].
    EXPECT_EQ(ini.value(QStringLiteral("sec2"), QStringLiteral("open")), QStringLiteral("bracket"));

    // A buffer of N characters holds N - 1 of them, for a found value and for the default alike.
    EXPECT_EQ(ini.value(section, QStringLiteral("long"), QString(), 20),
              QStringLiteral("1234567890123456789"));
    EXPECT_EQ(ini.value(section, QStringLiteral("missing"), QStringLiteral("abcdef"), 4),
              QStringLiteral("abc"));
    // A limit of 1 leaves room for no characters, so even a key that is found gives an empty text.
    EXPECT_EQ(ini.value(section, QStringLiteral("key"), QString(), 1), QString());
}

// Lines end with LF, CRLF or a lone CR (as old editors wrote them); the file keeps its own line end.
TEST_F(IniFileTest, KeepsTheFilesLineEndsAndRepairsAMissingLastLineEnd) {
    // Each pair is the file before and after j=2 is added to it. In the last pair the ends are
    // mixed, and the write brings the whole file to LF: the lone CR after [A] changes too.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"[A]\nk=1", "[A]\nk=1\nj=2\n"},
        {"[A]\r\nk=1\r\n", "[A]\r\nk=1\r\nj=2\r\n"},
        {"[A]\rk=1\r", "[A]\rk=1\rj=2\r"},
        {"[A]\rk=1\n", "[A]\nk=1\nj=2\n"}, // a lone CR in a file of LFs still ends its line
    };
    for (const auto& c : cases) {
        write(c.before);
        EXPECT_EQ(CIniFile::readString(path(), QStringLiteral("A"), QStringLiteral("k"), QString(), 20),
                  QStringLiteral("1"))
            << c.before;
        // The section is asked for as "a" while the file has [A]; a second section would show up
        // in the byte comparison below.
        ASSERT_TRUE(
            CIniFile::writeString(path(), QStringLiteral("a"), QStringLiteral("j"), QStringLiteral("2")));
        EXPECT_EQ(read(), QByteArray(c.after));
    }
}

TEST_F(IniFileTest, ValuesCannotAddLinesAndBadKeysAreRefused) {
    CIniFile ini;
    EXPECT_TRUE(ini.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\n[Evil]\nx=1")));
    // Half of a surrogate pair is no character by itself and has no valid form in UTF-8 or UTF-16,
    // so a name or value that holds one is refused.
    const QString loneSurrogate(QChar(0xD800));
    // Names that could not be found again once written: blank ones, one with "=" that would be
    // split too early, one that starts like a section header or a comment. Control characters and
    // the byte-order mark character are refused at any place in a key. A "]" inside a key is
    // allowed, as the round trip test below shows.
    const QString badKeys[] = {
        QString(),
        QStringLiteral("  "),
        QStringLiteral("a=b"),
        QStringLiteral("[x"),
        QStringLiteral(";c"),
        QStringLiteral("#c"),
        QStringLiteral("a\tb"),
        QStringLiteral("\x01"),
        QStringLiteral("k\x7f"),
        QStringLiteral("\uFEFFk"),
        QStringLiteral("a\uFEFFb"),
        loneSurrogate,
    };
    for (const QString& bad : badKeys)
        EXPECT_FALSE(ini.setValue(QStringLiteral("S"), bad, QStringLiteral("v"))) << bad.toStdString();
    for (const QString& bad : {QStringLiteral("S]x"), QStringLiteral(" "), QStringLiteral("S\nT"),
                               QStringLiteral("\uFEFFS"), loneSurrogate})
        EXPECT_FALSE(ini.setValue(bad, QStringLiteral("k"), QStringLiteral("v"))) << bad.toStdString();
    // Line breaks in a value are replaced, but half a surrogate pair makes the call fail, and k2
    // is then not added at all.
    EXPECT_FALSE(
        ini.setValue(QStringLiteral("S"), QStringLiteral("k2"), QStringLiteral("a") + loneSurrogate));

    // A second object reads the serialized text, so the checks see what a file would hold and not
    // what the first object remembers. CR and LF each turn into one space, which is why
    // "a\r\n[Evil]" comes back with two spaces after the a.
    CIniFile reread;
    reread.parse(ini.serialize());
    EXPECT_EQ(reread.value(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("a  [Evil] x=1"));
    EXPECT_FALSE(reread.hasKey(QStringLiteral("Evil"), QStringLiteral("x")));
    EXPECT_FALSE(reread.hasKey(QStringLiteral("S"), QStringLiteral("k2")));
}

// Whatever a key and value may hold comes back from the file's text exactly, in UTF-8 and UTF-16 alike.
TEST_F(IniFileTest, WrittenKeysAndValuesReadBackExactly) {
    const QString keys[] = {QStringLiteral("plain"), QString::fromUtf8("Ключ"), QStringLiteral("two words"),
                            QStringLiteral("x]"),    QStringLiteral("k\"q\""),  QString::fromUtf8("k😀")};
    // The reader trims outer blanks and takes off one pair of outer quotes, so values such as " a
    // " or "\"q\"" survive only if the writer protects them. The byte-order mark character,
    // refused in keys, is allowed here.
    const QString values[] = {
        QString(),
        QStringLiteral(" a "),
        QStringLiteral("\t"),
        QStringLiteral("\"q\""),
        QStringLiteral(" \"q\" "),
        QStringLiteral("\""),
        QStringLiteral("\"\""),
        QStringLiteral("\uFEFFx"),
        QStringLiteral("x\uFEFF"),
        QStringLiteral("a=b"),
        QStringLiteral("; no comment"),
        QStringLiteral("[no section]"),
        QString::fromUtf8("база 😀"),
        QStringLiteral("\x01\x7f"),
    };
    // Each start is either nothing or a bare byte-order mark. A mark alone parses as an empty
    // document, and it decides the encoding serialize uses.
    for (const char* file : {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        CIniFile ini;
        ASSERT_EQ(ini.parse(file), CIniFile::LoadResult::Loaded);
        // The index of the value is added to the key, as in plain0 to plain13, so all combinations
        // stand in one section without replacing one another.
        for (const QString& key : keys)
            for (std::size_t v = 0; v < std::size(values); ++v)
                ASSERT_TRUE(
                    ini.setValue(QStringLiteral("S"), key + QString::number(qulonglong(v)), values[v]));
        const QByteArray text = ini.serialize();
        EXPECT_TRUE(text.startsWith(file)) << "the file keeps its encoding";
        CIniFile reread;
        ASSERT_EQ(reread.parse(text), CIniFile::LoadResult::Loaded);
        // The default "-" is not among the values, so a lost key cannot pass for an empty value.
        for (const QString& key : keys)
            for (std::size_t v = 0; v < std::size(values); ++v)
                EXPECT_EQ(reread.value(QStringLiteral("s"), key + QString::number(qulonglong(v)),
                                       QStringLiteral("-")),
                          values[v])
                    << key.toStdString() << " " << values[v].toStdString();
    }
}

// A UTF-16 file with its byte-order mark is read as the text it is, and written back as UTF-16.
TEST_F(IniFileTest, Utf16FilesAreReadAndStayUtf16) {
    const QString before = QString::fromUtf8("[S]\r\nk=значение 😀\r\n");
    const QString after = before + QStringLiteral("j=2\r\n");
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder utf16(encoding, QStringConverter::Flag::WriteBom);
        write(utf16(before));
        CIniFile ini;
        ASSERT_EQ(ini.load(path()), CIniFile::LoadResult::Loaded);
        EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("k")), QString::fromUtf8("значение 😀"));
        ASSERT_TRUE(
            CIniFile::writeString(path(), QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("2")));
        // A new encoder is needed because the byte-order mark is written only at the start of an
        // encoder's output; the first one has already used its mark.
        QStringEncoder again(encoding, QStringConverter::Flag::WriteBom);
        EXPECT_EQ(read(), QByteArray(again(after)));
    }
}

// What is no text the reader understands is refused as a whole, with the reason and the line, and a
// write never replaces it.
TEST_F(IniFileTest, FilesThatAreNoTextAreRefusedAndKept) {
    using R = CIniFile::LoadResult;
    // The encoder puts a mark in front by itself, so the case whose text begins with U+FEFF ends
    // up with two.
    const auto utf16le = [](const QString& text) {
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return QByteArray(utf16(text));
    };
    const struct {
        const char* name;
        QByteArray bytes;
        R result;
        int line;
    } cases[] = {
        {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nk=v\n", R::StrayByteOrderMark, 1},
        {"joined files", "[S]\nk=v\n\xEF\xBB\xBF[T]\nj=w\n", R::StrayByteOrderMark, 3},
        {"mark before a key", "[S]\r\n  \xEF\xBB\xBFk=v\r\n", R::StrayByteOrderMark, 2},
        {"second UTF-16 mark", utf16le(QStringLiteral("\uFEFF[S]\nk=v\n")), R::StrayByteOrderMark, 1},
        {"Windows-1251", "[S]\nk=v\ndb=\xC1\xE0\xE7\xE0\n", R::BadEncoding, 3},
        {"encoded surrogate", "[S]\rk=\xED\xA0\x80\r", R::BadEncoding, 2},
        {"UTF-16 lone surrogate", utf16le(QStringLiteral("[S]\nk=") + QChar(0xDC00)), R::BadEncoding, 2},
        {"UTF-16 odd length", QByteArray("\xFF\xFE[\0S", 5), R::BadEncoding, 0},
        {"UTF-32", QByteArray("\xFF\xFE\0\0[\0\0\0", 8), R::BadEncoding, 0},
        {"UTF-16 without a mark", QByteArray("[\0S\0]\0\n\0", 8), R::HoldsNul, 1},
        {"NUL in a value", QByteArray("[S]\nk=a\0b\n", 10), R::HoldsNul, 2},
    };
    QStringList texts;
    for (const auto& c : cases) {
        write(c.bytes);
        CIniFile ini;
        EXPECT_EQ(ini.load(path()), c.result) << c.name;
        EXPECT_EQ(ini.problemLine(), c.line) << c.name;
        // Some of these files hold a good k=v ahead of the bad place, such as "joined files".
        // Nothing read before the problem may stay in the object.
        EXPECT_FALSE(ini.hasKey(QStringLiteral("S"), QStringLiteral("k"))) << c.name;
        EXPECT_FALSE(
            CIniFile::writeString(path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new")))
            << c.name;
        EXPECT_EQ(read(), c.bytes) << c.name;

        const QString text = CIniFile::problemText(c.result, path(), c.line);
        EXPECT_TRUE(text.contains(path())) << c.name;
        // Only a problem with a line has its number in the text, followed by a closing bracket.
        if (c.line > 0) {
            EXPECT_TRUE(text.contains(QStringLiteral(" %1)").arg(c.line))) << text.toStdString();
        }
        // Without the line, and with the same path for each case, the texts can differ only by
        // reason. The cases use three reasons, so three texts remain once duplicates are removed.
        texts << CIniFile::problemText(c.result, path());
    }
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 3) << "each reason has a text of its own";
}

TEST_F(IniFileTest, MissingUnwritableAndOversizedFiles) {
    CIniFile ini;
    EXPECT_EQ(ini.load(path("absent.ini")), CIniFile::LoadResult::Missing);
    EXPECT_EQ(CIniFile::readString(path("absent.ini"), QStringLiteral("S"), QStringLiteral("k"),
                                   QStringLiteral("d"), 20),
              QStringLiteral("d"));

    // A new file gets the section and the key.
    ASSERT_TRUE(CIniFile::writeString(path("new.ini"), QStringLiteral("VX742config"), QStringLiteral("151"),
                                      QStringLiteral("200")));
    // A file made from nothing gets LF line ends and no byte-order mark.
    EXPECT_EQ(read("new.ini"), QByteArray("[VX742config]\n151=200\n"));

    // No file can be made below a regular file, and a folder is no ini file.
    EXPECT_FALSE(CIniFile::writeString(path("new.ini") + QStringLiteral("/x.ini"), QStringLiteral("S"),
                                       QStringLiteral("k"), QStringLiteral("v")));
    // A path that exists but cannot be read as a file is told apart from a missing one, for which
    // a write may create the file.
    EXPECT_EQ(ini.load(dir.path()), CIniFile::LoadResult::Unreadable);
    EXPECT_FALSE(
        CIniFile::writeString(dir.path(), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));

    // An oversized file is neither parsed nor overwritten key by key.
    {
        // The block closes the file before load opens it. Its size is one byte over the limit, the
        // smallest that must be refused.
        QFile huge(path("huge.ini"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[S]\nk=v\n");
        ASSERT_TRUE(huge.resize(CIniFile::kMaxFileBytes + 1)); // sparse: costs no disk space
    }
    EXPECT_EQ(ini.load(path("huge.ini")), CIniFile::LoadResult::TooLarge);
    // The file does begin with this section and key, so finding the key would mean that the start
    // had been parsed.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("S"), QStringLiteral("k")));
    EXPECT_FALSE(CIniFile::writeString(path("huge.ini"), QStringLiteral("S"), QStringLiteral("k"),
                                       QStringLiteral("v")));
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
    // Only a matching outer pair of quotes is removed, and only once: ""x"" becomes "x". A value
    // that merely ends in a quote, a single quote or an unclosed one stays as it is. In "spaced"
    // the blanks outside the quotes go and those inside stay.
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
    EXPECT_EQ(CIniFile::readString(path("long.ini"), s, QStringLiteral("long"), QString(), 20),
              QStringLiteral("1234567890123456789"));

    // Writing finds the section behind the mark instead of adding a second one, and keeps the mark;
    // a value that is itself quoted reads back as it was written.
    ASSERT_TRUE(
        CIniFile::writeString(path(), QStringLiteral("S"), QStringLiteral("plain"), QStringLiteral("6")));
    ASSERT_TRUE(CIniFile::writeString(path(), QStringLiteral("S"), QStringLiteral("quoted"),
                                      QStringLiteral("\"q\"")));
    const QByteArray saved = read();
    // The mark stays in front of the section, and the quoted "5" is replaced on its own line.
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[S]\r\nplain=6\r\n")) << saved.toStdString();
    EXPECT_EQ(saved.count("[S]"), 1);
    ASSERT_EQ(ini.load(path()), CIniFile::LoadResult::Loaded);
    EXPECT_EQ(ini.value(s, QStringLiteral("quoted")), QStringLiteral("\"q\""));
    // Two writes to other keys must leave this line's quotes alone, or its outer blanks would be
    // lost on reading.
    EXPECT_EQ(ini.value(s, QStringLiteral("spaced")), QStringLiteral(" a b "));
}

// Random input, from pieces that matter to the format, never breaks parsing, whether it is read or
// refused; a value written into the document reads back from its text, which is never refused.
TEST_F(IniFileTest, SurvivesRandomInput) {
    // The seed is fixed and the C++ standard defines this generator's sequence, so a failing round
    // number can be repeated on another run.
    std::mt19937 random(742);
    const char* const pieces[] = {"[",        "]",    "=",   "\r",      "\n",           ";",
                                  " ",        "\"",   "k",   "[Probe]", "\xEF\xBB\xBF", "ж",
                                  "\xFF\xFE", "\xC1", "\x01"};
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        // The start value is drawn once, giving 0 to 399 pieces; an empty document is a possible
        // input.
        for (int n = int(random() % 400); n > 0; --n)
            bytes += pieces[random() % std::size(pieces)];
        if (random() % 8 == 0)
            bytes += '\0';
        CIniFile ini;
        // The comparison counts as 1 for a refused input and 0 for a loaded one.
        refused += ini.parse(bytes) != CIniFile::LoadResult::Loaded;
        // No new object is made after a refusal: the same one must still take a value and
        // serialize to text that loads.
        ASSERT_TRUE(ini.setValue(QStringLiteral("Probe"), QStringLiteral("key"), QStringLiteral(" value ")));
        CIniFile reread;
        ASSERT_EQ(reread.parse(ini.serialize()), CIniFile::LoadResult::Loaded) << "round " << round;
        EXPECT_EQ(reread.value(QStringLiteral("probe"), QStringLiteral("KEY")), QStringLiteral(" value "))
            << "round " << round;
    }
    // Both bounds together show that the mix of pieces reached both paths. If all rounds were
    // refused, or none, half of the test would have checked nothing.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 200);
}
