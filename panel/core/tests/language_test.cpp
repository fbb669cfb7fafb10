/*
 * Holds the two-language text table and its lookup to their rules, so that an edited row or a
 * shifted id shows up as a failure. Exact samples pin single texts, while the sweeps take the ids
 * from allIds(), read both languages with CLanguage::text() and compare them for presence,
 * translation and printf conversions. The sweeps name the language in each call; S() reads the
 * current one, which the whole process shares. The fixture therefore puts Russian back after each
 * test, and the tests that call S() first count on that.
 */
#include "core/language.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Restores the process-wide language after each test.
class LanguageTest : public testing::Test {
  protected:
    // Runs after a failed assertion as well, so a test that stopped while English was current does
    // not pass English on to the next one.
    void TearDown() override { CLanguage::set(CLanguage::kRussian); }
};

// printf conversions in order of appearance; "%%" is a literal percent and no conversion.
QStringList placeholders(const QString& text) {
    // "%%" is the first alternative, so "%%d" is taken as a literal percent followed by the letter
    // d. A blank is one of the flags, which means that "% d" counts as a conversion too. The
    // pattern is static and is compiled once for the many calls of the sweeps.
    static const QRegularExpression conversion(QStringLiteral(
        "%(?:%|[-+ #0]*(?:\\d+|\\*)?(?:\\.(?:\\d+|\\*))?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp])"));
    QStringList found;
    for (auto it = conversion.globalMatch(text); it.hasNext();) {
        const QString match = it.next().captured();
        // "%d%%" therefore yields just "%d".
        if (match != QLatin1String("%%"))
            found << match;
    }
    return found;
}

// Every id of the table, in order.
std::vector<Str::Id> allIds() {
    // Counts from 0 to kCount - 1, so Str::Empty is among the ids and the callers must allow for
    // its empty text.
    std::vector<Str::Id> ids;
    for (unsigned i = 0; i < CLanguage::kCount; ++i)
        ids.push_back(Str::Id(i));
    return ids;
}

// Parameter descriptions that are blank in both languages.
const QSet<Str::Id> kEmptyInBothLanguages = {
    Str::ParamLoadRatedPowerHelp,      Str::ParamMainThresholdHelp,         Str::ParamExtraThresholdHelp,
    Str::ParamExtraRelayDelayHelp,     Str::ParamReactivePowerLimitHelp,    Str::ParamOvercurrentDelayHelp,
    Str::ParamEarthFaultSettingHelp,   Str::ParamEarthFaultDelayHelp,       Str::ParamVoltageMinimumHelp,
    Str::ParamVoltageMinimumDelayHelp, Str::ParamVoltageMaximumHelp,        Str::ParamVoltageMaximumDelayHelp,
    Str::ParamVoltageImbalanceHelp,    Str::ParamVoltageImbalanceDelayHelp, Str::ParamReclosingTimeHelp,
    Str::ParamNetworkAddressHelp};

// Texts are asked for by name: a bare number is refused at compile time by every reader.
template <class Key>
concept ReadsText = requires(Key key) {
    // The call is only tested for whether it compiles; nothing is run.
    S(key);
};
template <class Key>
concept FormatsText = requires(Key key) {
    formatS(key, 1);
};
template <class Key>
concept LinksText = requires(Key key) {
    linkedS(key, QString());
};
template <class Key>
concept LooksUpText = requires(Key key) {
    // Both forms have to compile for the concept to hold, the one for the current language and the
    // one that names it.
    CLanguage::text(key);
    CLanguage::text(key, CLanguage::kEnglish);
};
// The positive half gives the refusals below their meaning: a misspelled call inside a concept
// would make those pass for any type, but it fails here.
static_assert(ReadsText<Str::Id> && FormatsText<Str::Id> && LinksText<Str::Id> && LooksUpText<Str::Id>);
static_assert(!ReadsText<unsigned> && !FormatsText<unsigned> && !LinksText<unsigned> &&
              !LooksUpText<unsigned>);
static_assert(!ReadsText<int> && !FormatsText<int> && !LinksText<int> && !LooksUpText<int>);

} // namespace

TEST_F(LanguageTest, LookupBoundsAndLanguageSwitch) {
    EXPECT_TRUE(S(Str::Empty).isEmpty());
    EXPECT_EQ(S(Str::FirmwareQuestion),
              QString::fromUtf8("С какой версией программного обеспечения VX-742 вы хотите работать?\r\n\r\n"
                                "Для подтверждения нажмите \"ОК\""));
    // The first id past the end, its neighbour and a distant one: a lookup out of range answers
    // with an empty text in either language.
    for (Str::Id id : {Str::Id(CLanguage::kCount), Str::Id(CLanguage::kCount + 1), Str::Id(100000u)}) {
        EXPECT_TRUE(CLanguage::text(id, CLanguage::kRussian).isEmpty()) << id;
        EXPECT_TRUE(CLanguage::text(id, CLanguage::kEnglish).isEmpty()) << id;
    }

    // A refused number leaves the current language as it was.
    EXPECT_FALSE(CLanguage::set(2));
    EXPECT_EQ(CLanguage::get(), CLanguage::kRussian);
    EXPECT_EQ(S(Str::CaptionError), QString::fromUtf8("Ошибка"));

    EXPECT_TRUE(CLanguage::set(CLanguage::kEnglish));
    EXPECT_EQ(CLanguage::get(), CLanguage::kEnglish);
    EXPECT_EQ(S(Str::CaptionError), QStringLiteral("Error"));
    // Refused again with English current, which shows that a refusal does not fall back to
    // Russian.
    EXPECT_FALSE(CLanguage::set(7));
    EXPECT_EQ(S(Str::CaptionError), QStringLiteral("Error"));
}

// Control characters, quotes, backslashes and leading or trailing blanks survive exactly.
TEST_F(LanguageTest, TextsKeepTheirExactCharacters) {
    struct Case {
        Str::Id id;
        unsigned language;
        const char* text;
    };
    const Case cases[] = {
        {Str::ExitEndsSessionQuestion, CLanguage::kEnglish,
         "To exit the program must complete a session with the device.\r\nEnd session?"},
        {Str::ParamWriteFailed, CLanguage::kRussian, "Ошибка сохранения параметра 'адрес:%d'\r\n\"%s\""},
        {Str::ReclosingAllowedLamp, CLanguage::kEnglish, "PERMISSION\nAR"},
        {Str::DatabasePathHint, CLanguage::kEnglish,
         "To use the defaul path, leave blank. Defaults database file is written in: \"The path to the "
         "program\"\\Database\\VX742_db(DDMMYYYY).mdb\r\nwhere - DD(day); MM(month); YYYY(year)."},
        {Str::UnitHertz, CLanguage::kRussian, " Гц"},
        {Str::DatabaseFileFilter, CLanguage::kEnglish, "File database (*.mdb)|*.mdb|All files (*.*)|*.*||"},
        {Str::ParamEarthFaultSetting, CLanguage::kEnglish, "i_S : Current-triggered trip setting, А"},
        {Str::SeriesCosPhiA, CLanguage::kEnglish, "Phase A - cos of the angle, PCA, "},
        {Str::MainTitleConnected, CLanguage::kEnglish,
         "Control panel VX-742   ID:[%d]   FW:[%d]   Speed:[%.2f] par./sec   https://vxpanel.example.org"},
        {Str::AlarmResetLink, CLanguage::kRussian, "<a>Сброс текущих аварий.</a>"},
    };
    // The literals are UTF-8, so the Russian samples have to be decoded before they are compared.
    for (const Case& c : cases)
        EXPECT_EQ(CLanguage::text(c.id, c.language), QString::fromUtf8(c.text)) << "id " << c.id;
}

TEST_F(LanguageTest, EveryTextIsPresentInBothLanguagesExceptTheEmptyDescriptions) {
    for (Str::Id id : allIds()) {
        // Its text is empty by design, and it is not listed among the blank descriptions.
        if (id == Str::Empty)
            continue;
        // One expectation serves both languages: a description filled in for only one of them
        // fails, and so does a listed one that has since been given text in both.
        const bool empty = kEmptyInBothLanguages.contains(id);
        EXPECT_EQ(CLanguage::text(id, CLanguage::kRussian).isEmpty(), empty) << "Russian id " << id;
        EXPECT_EQ(CLanguage::text(id, CLanguage::kEnglish).isEmpty(), empty) << "English id " << id;
    }
}

// Catches rows left untranslated: a Russian text equals the English one only where both
// languages really write it the same way.
TEST_F(LanguageTest, RussianTextsAreTranslations) {
    QSet<Str::Id> sameInBoth = {Str::AppName, Str::AlarmSpacerColumn, Str::WebsiteAddress};
    // Bits 14 to 30 are 17 consecutive ids, counted from the id of the main threshold alarm, so
    // moving the alarm rows within the table breaks this.
    for (int bit = 14; bit <= 30; ++bit) // alarm bits without a name, shown as codes
        sameInBoth.insert(Str::AlarmMainThreshold + bit);
    for (Str::Id id : allIds()) {
        const QString russian = CLanguage::text(id, CLanguage::kRussian);
        // Blank texts would count as equal in both languages; the presence test deals with them.
        if (russian.isEmpty())
            continue;
        // Works in both directions: an unlisted text that is equal fails, and so does a listed one
        // that differs.
        EXPECT_EQ(russian == CLanguage::text(id, CLanguage::kEnglish), sameInBoth.contains(id))
            << "id " << id;
    }
}

TEST_F(LanguageTest, PlaceholdersMatchInOrderAcrossLanguages) {
    int formats = 0;
    for (Str::Id id : allIds()) {
        const QStringList russian = placeholders(CLanguage::text(id, CLanguage::kRussian));
        // Arguments are passed by position, so "%s %d" against "%d %s" must fail although both
        // hold the same conversions. The spelling counts as well: "%d" and "%i" differ here.
        EXPECT_EQ(russian, placeholders(CLanguage::text(id, CLanguage::kEnglish)))
            << "id " << id << ": " << russian.join(QLatin1Char(' ')).toStdString();
        formats += russian.isEmpty() ? 0 : 1;
    }
    // Guards the check itself: the table's message formats must be recognised.
    EXPECT_GE(formats, 20);
    EXPECT_EQ(placeholders(S(Str::MainTitleConnected)), QStringList({"%d", "%d", "%.2f"}));
}
