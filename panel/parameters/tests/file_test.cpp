// Parameter files: round trip, keys kept, and whatever a file may hold.
#include "ini_file.h"
#include "language.h"
#include "param_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary folder and a newly built parameter set holding the defaults,
// so the file functions are tested without any window.
class ParamFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void writeRaw(const QString& p, const QByteArray& bytes) const {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readRaw(const QString& p) {
        QFile f(p);
        // A file that cannot be opened reads as empty, which makes the checks for expected content
        // fail.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lookup result is dereferenced at once, so the address must be one that the set contains.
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
    // The section name differs in case from the one a save writes, yet it must be recognised: its
    // 151 is replaced, while the unknown key, the comment and the foreign section survive.
    writeRaw(p, "; mine\n[other]\nx=1\n[vx742CONFIG]\n151=5\nextra=keep me\n");
    ASSERT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed);
    const QByteArray text = readRaw(p);
    EXPECT_TRUE(text.contains("; mine\n[other]\nx=1\n")) << text.constData();
    EXPECT_TRUE(text.contains("extra=keep me")) << text.constData();
    EXPECT_TRUE(text.contains("151=100\n")) << text.constData();
    EXPECT_FALSE(text.contains("151=5")) << text.constData();
}

TEST_F(ParamFileTest, LoadTakesEntriesAsTheyStand) {
    const QString p = path("d.vx742");
    writeRaw(p, "[VX742config]\n"
                "167=25\n"                      // one-decimal: tenths
                "151=  abc\n"                   // not a number: 0, out of range, marked
                "152=-5\n"                      // negative: taken, marked
                "153=70000\n"                   // above 16 bits: taken, marked
                "154=\n"                        // empty: kept, unmarked
                "155=99999999999999999999999\n" // more than 19 characters seen: saturates, no crash
                "200=12\n");                    // read-only items take file values too
    at(156).setChanged(true);                   // absent from the file: value kept, mark cleared
    loadParamFile(set, p);
    EXPECT_FLOAT_EQ(at(167).floatValue(), 2.5f);
    EXPECT_TRUE(at(167).isChanged());
    EXPECT_EQ(at(151).intValue(), 0);
    // Loading does not refuse values outside the range. They are stored and marked, and
    // registerInRange() is what tells them apart.
    EXPECT_FALSE(at(151).registerInRange());
    EXPECT_EQ(at(152).intValue(), -5);
    EXPECT_EQ(at(153).intValue(), 70000);
    EXPECT_TRUE(at(153).isChanged());
    EXPECT_EQ(at(154).intValue(), 0);
    EXPECT_FALSE(at(154).isChanged());
    EXPECT_GT(at(155).intValue(), 65535);
    EXPECT_EQ(at(200).intValue(), 12);
    EXPECT_EQ(at(156).intValue(), 90);
    EXPECT_FALSE(at(156).isChanged());
    EXPECT_EQ(at(239).intValue(), 0); // missing key 239
    EXPECT_FALSE(at(239).isChanged());
}

TEST_F(ParamFileTest, UnusableFilesChangeNothing) {
    at(151).commitText("300");
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    const QByteArray binary("\x00\xff\xfe[VX742con\x00\x01=\x80\n\r\r[", 18);
    // 1,200,000 lines of 7 bytes make 8.4 million bytes, well below the 64 MB limit. This file is
    // therefore read in full and simply holds none of the item keys.
    QByteArray huge = QByteArray("junk=1\n").repeated(1200000);
    huge.prepend("[VX742config]\n");
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"empty", QByteArray()}, {"binary", binary}, {"nosection", "[SETTINGS]\n151=7\n"}, {"huge", huge}};
    for (const auto& f : files) {
        const QString p = path(f.name);
        writeRaw(p, f.bytes);
        // Marked again in each round, because a load that finds no usable keys still clears the
        // marks while keeping the values. A file refused for its size leaves the marks too.
        at(151).setChanged(true);
        loadParamFile(set, p);
        EXPECT_EQ(at(151).intValue(), 300) << f.name;
        EXPECT_FALSE(at(151).isChanged()) << f.name;
    }
    loadParamFile(set, path("missing"));
    EXPECT_EQ(at(151).intValue(), 300);
}

// As other systems' editors save it: a byte-order mark before the section, values in double quotes.
TEST_F(ParamFileTest, ByteOrderMarkAndQuotedEntriesLoad) {
    const QString p = path("bom.vx742");
    // Mixes three things a reader must strip: the mark before the section, the quotes, and the
    // blanks around a quoted value. The quoted 25 still means tenths.
    writeRaw(p, "\xEF\xBB\xBF[VX742config]\r\n151=\"300\"\r\n167=\"25\"\r\n152= \"20\" \r\n");
    EXPECT_EQ(loadParamFile(set, p), QString());
    EXPECT_EQ(at(151).intValue(), 300);
    EXPECT_EQ(at(167).registerValue(), 25);
    EXPECT_EQ(at(152).intValue(), 20);
    EXPECT_TRUE(at(151).isChanged());

    // Saving into it replaces the keys behind the mark: one section, the mark kept.
    EXPECT_EQ(saveParamFile(set, p, {}), WalkEnd::Completed);
    const QByteArray saved = readRaw(p);
    // The keys keep the order they had in the file, 151, 167, 152, and its line ends; only the
    // quotes go. Items the file lacked may follow after them.
    EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF[VX742config]\r\n151=300\r\n167=25\r\n152=20\r\n"))
        << saved.toStdString();
    EXPECT_EQ(saved.count("[VX742config]"), 1);
}

// A file beyond the size limit is refused as a whole: no item changes, the caller gets the reason, and a
// save never overwrites it.
TEST_F(ParamFileTest, OversizedFileIsRefusedAndKept) {
    const QString p = path("huge.vx742");
    {
        QFile huge(p);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[VX742config]\n151=300\n");
        ASSERT_TRUE(huge.resize(CIniFile::kMaxFileBytes + 1)); // sparse: costs no disk space
    }
    at(152).setChanged(true);
    const QString problem = loadParamFile(set, p);
    EXPECT_EQ(problem, CIniFile::problemText(CIniFile::LoadResult::TooLarge, p));
    EXPECT_TRUE(problem.contains("larger than 64 MB")) << problem.toStdString();
    EXPECT_EQ(at(151).intValue(), 100);
    EXPECT_FALSE(at(151).isChanged());
    EXPECT_TRUE(at(152).isChanged()); // nothing was loaded, so no mark was touched either
    // The same reason can be had without loading. An absent file is no problem, since a save may
    // create it.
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
