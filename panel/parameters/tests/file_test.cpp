// Parameter files: round trip, keys kept, and whatever a file may hold.
#include "core/ini_file.h"
#include "core/language.h"
#include "param_test_files.h"
#include "parameters/model/param_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ParamFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QByteArray readRaw(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ParamItem& at(int addr) { return *findParam(set, addr); }

    QTemporaryDir dir;
    // Members are initialised in the order of declaration and before SetUp() runs, so this must
    // stay above `set`; the call in SetUp() would come too late for the names.
    const bool english = CLanguage::set(CLanguage::kEnglish); // names are taken when the set is built
    ParamSet set = buildParamSet(14);
};

TEST_F(ParamFileTest, ProposedNameAndExtension) {
    EXPECT_EQ(proposedParamFileName(QDate(2024, 3, 7)), "20240307");
    EXPECT_EQ(withParamFileExtension("/tmp/a"), "/tmp/a.vx742");
    EXPECT_EQ(withParamFileExtension("/tmp/a.vx742"), "/tmp/a.vx742");
    // The extension is only added to a name that has none; another one is left alone.
    EXPECT_EQ(withParamFileExtension("/tmp/a.txt"), "/tmp/a.txt");
}

TEST_F(ParamFileTest, SaveWritesEveryItemAndClearsMarks) {
    at(151).commitText("200");
    // A mark without a new value. Together with the edited item above it shows that saving clears
    // marks however they were set.
    at(168).setChanged(true);
    const QString p = path("a.vx742");
    EXPECT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed);
    EXPECT_FALSE(anyChanged(set));

    CIniFile ini;
    ASSERT_EQ(ini.load(p), CIniFile::LoadResult::Loaded);
    int keys = 0;
    for (const ParamGroup& g : set)
        for (const ParamItem& i : g.items)
            keys += ini.hasKey(kParamFileSection, QString::number(i.addr()));
    EXPECT_EQ(keys, 55);
    EXPECT_EQ(ini.value(kParamFileSection, "151"), "200");
    // Files hold register values, not the displayed text: 10.0 is stored as 100.
    EXPECT_EQ(ini.value(kParamFileSection, "168"), "100");
    EXPECT_EQ(ini.value(kParamFileSection, "200"), "14");
    EXPECT_TRUE(readRaw(p).startsWith("[VX742config]"));
}

TEST_F(ParamFileTest, RoundTripMarksOnlyWhatDiffers) {
    const QString p = path("b.vx742");
    ASSERT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed);
    // Loading what was just saved finds every value equal, so no item is marked.
    loadParamFile(set, p);
    EXPECT_FALSE(anyChanged(set));

    // Changes one key in place. The other 54 still match the set, which is why exactly one item
    // may end up marked.
    ASSERT_TRUE(CIniFile::writeString(p, kParamFileSection, "151", "200"));
    loadParamFile(set, p);
    for (const ParamGroup& g : set)
        for (const ParamItem& i : g.items)
            EXPECT_EQ(i.isChanged(), i.addr() == 151) << i.addr();
    EXPECT_EQ(at(151).intValue(), 200);
}

TEST_F(ParamFileTest, SavingOverAFileKeepsItsOtherKeysAndSections) {
    const QString p = path("c.vx742");
    writeRawFile(p, "; mine\n[other]\nx=1\n[vx742CONFIG]\n151=5\nextra=keep me\n");
    ASSERT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed);
    const QByteArray text = readRaw(p);
    EXPECT_TRUE(text.contains("; mine\n[other]\nx=1\n")) << text.constData();
    EXPECT_TRUE(text.contains("extra=keep me")) << text.constData();
    EXPECT_TRUE(text.contains("151=100\n")) << text.constData();
    EXPECT_FALSE(text.contains("151=5")) << text.constData();
}

TEST_F(ParamFileTest, LoadTakesEntriesAsTheyStand) {
    const QString p = path("d.vx742");
    writeRawFile(p, "[VX742config]\n"
                    "167=25\n"                      // one-decimal: tenths
                    "151=  \"900\"\n"               // out of range: taken, marked
                    "152=-5\n"                      // negative: taken, marked
                    "153=70000\n"                   // above 16 bits: taken, marked
                    "154=\n"                        // empty: kept, unmarked
                    "155=99999999999999999999999\n" // more than 19 characters seen: saturates, no crash
                    "200=12\n");                    // read-only items take file values too
    at(156).commitText("80");                       // absent from the file: the typed value stays pending
    at(157).deviceValueLost();                      // absent from the file: stays unread
    at(158).deviceValueLost();
    ASSERT_TRUE(CIniFile::writeString(p, kParamFileSection, "158", "5")); // the value it held: marked
    EXPECT_EQ(loadParamFile(set, p), QString());
    EXPECT_FLOAT_EQ(at(167).floatValue(), 2.5f);
    EXPECT_TRUE(at(167).isChanged());
    EXPECT_EQ(at(151).intValue(), 900);
    EXPECT_FALSE(at(151).registerInRange());
    EXPECT_TRUE(at(151).isChanged());
    EXPECT_EQ(at(152).intValue(), -5);
    EXPECT_EQ(at(153).intValue(), 70000);
    EXPECT_TRUE(at(153).isChanged());
    EXPECT_EQ(at(154).intValue(), 0);
    EXPECT_FALSE(at(154).isChanged());
    EXPECT_GT(at(155).intValue(), 65535);
    EXPECT_EQ(at(200).intValue(), 12);
    EXPECT_EQ(at(156).intValue(), 80);
    EXPECT_TRUE(at(156).isChanged());
    EXPECT_TRUE(at(157).isUnread());
    EXPECT_FALSE(at(158).isUnread());
    EXPECT_TRUE(at(158).isChanged());
    EXPECT_EQ(at(158).intValue(), 5);
    EXPECT_EQ(at(239).intValue(), 0); // missing key 239
    EXPECT_FALSE(at(239).isChanged());
}

// A file is taken whole or not at all: whatever cannot be understood is refused with a message that
// names the file and the reason, and no item changes, marks and unread states included.
TEST_F(ParamFileTest, FilesThatCannotBeUnderstoodChangeNothing) {
    at(151).commitText("300");
    at(152).deviceValueLost();
    QByteArray huge = QByteArray("junk=1\n").repeated(1200000);
    huge.prepend("[VX742config]\n");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } files[] = {
        {"empty", QByteArray(), "holds no VX-742 parameters"},
        {"binary", QByteArray("[VX742config]\n151=7\n\x00\x01\x02", 23), "was not read"},
        {"latin1", "[VX742config]\n151=7\n; \xE9t\xE9\n", "was not read"},
        {"nosection", "[SETTINGS]\n151=7\n", "holds no VX-742 parameters (section [VX742config])"},
        {"nokeys", huge, "holds no VX-742 parameters"},
        {"blankkeys", "[VX742config]\n151=\n152=  \n", "holds no VX-742 parameters"},
        {"text", "[VX742config]\n150=1\n151=abc\n", "'address:151' \"abc\" is not a whole number"},
        {"trailing", "[VX742config]\n151=300 A\n", "'address:151' \"300 A\" is not a whole number"},
        {"display units", "[VX742config]\n167=2.5\n", "'address:167' \"2.5\" is not a whole number"},
        {"hex", "[VX742config]\n151=0x12C\n", "'address:151' \"0x12C\" is not a whole number"},
    };
    const ParamSet before = set;
    const auto unchanged = [&] {
        for (std::size_t g = 0; g < set.size(); ++g)
            for (std::size_t i = 0; i < set[g].items.size(); ++i) {
                const ParamItemState a = set[g].items[i].state(), b = before[g].items[i].state();
                if (a.intValue != b.intValue || a.floatValue != b.floatValue || a.changed != b.changed ||
                    a.unread != b.unread)
                    return false;
            }
        return true;
    };
    for (const auto& f : files) {
        const QString p = path(f.name);
        writeRawFile(p, f.bytes);
        const QString problem = loadParamFile(set, p);
        EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(p))) << f.name << ": " << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(f.reason))) << f.name << ": " << problem.toStdString();
        EXPECT_TRUE(unchanged()) << f.name;
    }
    const QString missing = path("missing.vx742");
    EXPECT_EQ(loadParamFile(set, missing), "The file \"" + QDir::toNativeSeparators(missing) +
                                               "\" does not exist. No parameters were loaded.");
    EXPECT_TRUE(unchanged());
}

// Text of another byte order is read as the text it is, and saving into it keeps its encoding.
TEST_F(ParamFileTest, Utf16FilesWithAByteOrderMarkLoadAsText) {
    const QString text = QStringLiteral("[VX742config]\r\n151=300\r\n167=25\r\n");
    for (const auto order : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        const bool le = order == QStringConverter::Utf16LE;
        SCOPED_TRACE(le ? "LE" : "BE");
        QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
        const QString p = path(le ? "le.vx742" : "be.vx742");
        writeRawFile(p, encoder(text));
        ParamSet loaded = buildParamSet(14);
        EXPECT_EQ(loadParamFile(loaded, p), QString());
        EXPECT_EQ(findParam(loaded, 151)->intValue(), 300);
        EXPECT_EQ(findParam(loaded, 167)->registerValue(), 25);
        EXPECT_TRUE(findParam(loaded, 151)->isChanged());

        findParam(loaded, 152)->commitText("20");
        EXPECT_EQ(saveParamFile(loaded, p, {}), WalkEnd::Completed);
        const QByteArray saved = readRaw(p);
        EXPECT_TRUE(saved.startsWith(le ? "\xFF\xFE" : "\xFE\xFF"));
        QStringDecoder decoder(order);
        const QString savedText = decoder(saved.mid(2));
        EXPECT_TRUE(savedText.startsWith(text)) << savedText.toStdString();
        EXPECT_TRUE(savedText.contains("\r\n152=20\r\n")) << savedText.toStdString();
    }
}

// Unread items are no part of a saved set: they are left out, and a value an earlier save left for one
// in the same file is emptied so that it cannot pass for part of this set.
TEST_F(ParamFileTest, SaveLeavesUnreadItemsOut) {
    const QString p = path("unread.vx742");
    ASSERT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed); // an earlier save: 150=0, 151=100
    at(150).deviceValueLost();
    at(151).deviceValueLost();
    at(152).commitText("20");
    at(153).deviceValueLost();
    at(153).commitText("6"); // typed into an unread item: saved
    EXPECT_EQ(unreadItemList(set), "tPt, tnt");
    EXPECT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed);
    CIniFile ini;
    ASSERT_EQ(ini.load(p), CIniFile::LoadResult::Loaded);
    EXPECT_EQ(ini.value(kParamFileSection, "150", "absent"), "");
    EXPECT_EQ(ini.value(kParamFileSection, "151", "absent"), "");
    EXPECT_EQ(ini.value(kParamFileSection, "152"), "20");
    EXPECT_EQ(ini.value(kParamFileSection, "153"), "6");

    const QString fresh = path("fresh.vx742");
    EXPECT_EQ(saveParamFile(set, fresh, {}), WalkEnd::Completed);
    ASSERT_EQ(ini.load(fresh), CIniFile::LoadResult::Loaded);
    EXPECT_FALSE(ini.hasKey(kParamFileSection, "150"));
    EXPECT_FALSE(ini.hasKey(kParamFileSection, "151"));
    EXPECT_TRUE(ini.hasKey(kParamFileSection, "152"));

    // Loading either back leaves the unread items to the relay: still unread.
    ParamSet reloaded = buildParamSet(14);
    findParam(reloaded, 150)->deviceValueLost();
    EXPECT_EQ(loadParamFile(reloaded, p), QString());
    EXPECT_TRUE(findParam(reloaded, 150)->isUnread());
    EXPECT_EQ(findParam(reloaded, 152)->intValue(), 20);
}

// As other systems' editors save it: a byte-order mark before the section, values in double quotes.
TEST_F(ParamFileTest, ByteOrderMarkAndQuotedEntriesLoad) {
    const QString p = path("bom.vx742");
    writeRawFile(p, "\xEF\xBB\xBF[VX742config]\r\n151=\"300\"\r\n167=\"25\"\r\n152= \"20\" \r\n");
    EXPECT_EQ(loadParamFile(set, p), QString());
    EXPECT_EQ(at(151).intValue(), 300);
    EXPECT_EQ(at(167).registerValue(), 25);
    EXPECT_EQ(at(152).intValue(), 20);
    EXPECT_TRUE(at(151).isChanged());

    // Saving into it replaces the keys behind the mark: one section, the mark kept.
    EXPECT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed);
    const QByteArray saved = readRaw(p);
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[VX742config]\r\n151=300\r\n167=25\r\n152=20\r\n"))
        << saved.toStdString();
    EXPECT_EQ(saved.count("[VX742config]"), 1);
}

// A file beyond the size limit is refused as a whole: no item changes, the caller gets the reason, and a
// save never overwrites it.
TEST_F(ParamFileTest, OversizedFileIsRefusedAndKept) {
    const QString p = path("huge.vx742");
    ASSERT_NO_FATAL_FAILURE(writeOversizedParamFile(p));
    at(152).setChanged(true);
    const QString problem = loadParamFile(set, p);
    EXPECT_EQ(problem, CIniFile::problemText(CIniFile::LoadResult::TooLarge, p));
    EXPECT_TRUE(problem.contains("larger than 64 MB")) << problem.toStdString();
    EXPECT_EQ(at(151).intValue(), 100);
    EXPECT_FALSE(at(151).isChanged());
    EXPECT_TRUE(at(152).isChanged()); // nothing was loaded, so no mark was touched either
    EXPECT_EQ(paramFileProblem(p), problem);
    EXPECT_EQ(paramFileProblem(path("absent.vx742")), QString());
    EXPECT_EQ(QFileInfo(p).size(), CIniFile::kMaxFileBytes + 1);
}

TEST_F(ParamFileTest, UnwritableFileIsPutToTheQuestion) {
    // The folder does not exist, so every attempt to write fails.
    const QString p = dir.filePath("no/such/folder/e.vx742");
    std::vector<QString> asked;
    WalkCallbacks cb;
    cb.ask = [&](const QString& text) {
        asked.push_back(text);
        // The question is counted before the comparison: the first and second get TryAgain, the
        // third gets Cancel. All three concern the same item, as a retry does not move on.
        return asked.size() < 3 ? ItemAnswer::TryAgain : ItemAnswer::Cancel;
    };
    at(150).setChanged(true);
    EXPECT_EQ(saveParamFile(set, p, cb), WalkEnd::Cancelled);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Error write value 'address:150'\r\n\"tPt : CT in use\"");
    EXPECT_TRUE(at(150).isChanged());

    asked.clear();
    cb.ask = [&](const QString& text) {
        asked.push_back(text);
        return ItemAnswer::Continue;
    };
    // Completed means that the walk reached its end, not that anything was written: each of the 55
    // items failed, was asked about once and was passed over, and the mark on 150 stays.
    EXPECT_EQ(saveParamFile(set, p, cb), WalkEnd::Completed);
    EXPECT_EQ(asked.size(), 55u);
    EXPECT_TRUE(at(150).isChanged());
}

} // namespace
