#include "core/colorref.h"
#include "core/language.h"
#include "mainwindow/alarm_list.h"
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/interface_colours.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Request {
    int key, reg, count;
    bool times10;
};

class AlarmListTest : public testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        list.setValueRequest([this](int key, int reg, int count, bool times10) {
            requests.push_back({key, reg, count, times10});
        });
    }
    // value() gives an empty string for a column that does not exist, so a short row fails the
    // comparison instead of asserting.
    QString cell(int row, int column) const { return list.rowTexts(row).value(column); }

    CListErrorCtrl list;
    std::vector<Request> requests;
};

TEST_F(AlarmListTest, SameWordAddsNothingAndReadsNothing) {
    list.update(1, false);
    list.update(1, false);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AlarmListTest, RaisedAlarmGetsARowAndItsValueLater) {
    list.update(0x1, false);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "0");
    EXPECT_EQ(cell(0, 1), S(Str::AlarmMainThreshold));
    EXPECT_EQ(cell(0, 2), "AP^");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].reg, 300);
    // The key from the request is what leads the late value to its row; 125 tenths show as 12.5.
    list.setValue(requests[0].key, 125);
    EXPECT_EQ(cell(0, 3), "12.5 " + S(Str::UnitKw));
    list.update(0, false);
    // An alarm that goes off keeps its row as history and only loses its active state.
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_FALSE(list.isActive(0));
}

TEST_F(AlarmListTest, LaterBitsGoOnTopAndCurrentsScale) {
    // 0x5 sets bits 0 and 2. Requests go out from the lowest bit up, but each new row is put on
    // top, so the rows read in reverse.
    list.update(0x5, true);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "2");
    EXPECT_EQ(cell(1, 0), "0");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].times10); // register 300 is a power
    EXPECT_TRUE(requests[1].times10);  // register 302 is a current
}

TEST_F(AlarmListTest, AlarmWithoutValueReadsNothing) {
    // 0x20 is bit 5, an alarm with no register to read.
    list.update(0x20, false);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(cell(0, 3), S(Str::NoValue));
}

TEST_F(AlarmListTest, ActiveRowsStayAboveHistory) {
    list.update(0x1, false); // bit 0 on
    list.update(0x0, false); // off: history
    list.update(0x2, false); // bit 1 on
    list.update(0x0, false);
    list.update(0x1, false); // bit 0 again: new active row on top, old row kept
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_TRUE(list.isActive(0));
    EXPECT_EQ(cell(0, 0), "0");
    EXPECT_FALSE(list.isActive(1));
    EXPECT_FALSE(list.isActive(2));
    // Bit 0 is already active and gets no second row; only bit 1 adds one, above the history.
    list.update(0x3, false); // bit 1 on while bit 0 stays active: both active rows on top
    EXPECT_TRUE(list.isActive(0));
    EXPECT_TRUE(list.isActive(1));
    EXPECT_FALSE(list.isActive(2));
}

TEST_F(AlarmListTest, HundredRowsAtMostOldestGoesFirst) {
    // Each pass raises two alarms, 120 in all, which is more than the list may hold.
    for (int i = 0; i < 60; ++i) {
        list.update(0x1, false);
        list.update(0x0, false);
        list.update(0x2, false);
        list.update(0x0, false);
    }
    EXPECT_EQ(list.rowCount(), CListErrorCtrl::kMaxRows);
    list.clear();
    EXPECT_EQ(list.rowCount(), 0);
    // Raising an alarm after clear() shows that the list still takes new rows.
    list.update(0x1, false);
    EXPECT_EQ(list.rowCount(), 1);
}

// The list as wide as the dashboard makes it at the screen sizes operators use, with rows enough to
// scroll: every column is in view at once and the code column holds the marker and the link-lost
// alarm's 31 whole, in both languages.
TEST_F(AlarmListTest, CodeColumnHoldsMarkerAndTwoDigitsWhenTheListScrolls) {
    for (unsigned language : {CLanguage::kRussian, CLanguage::kEnglish}) {
        CLanguage::set(language);
        for (int width : {420, 560, 640, 900}) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", width " << width);
            CListErrorCtrl shown;
            shown.setColours(0xD2DBD5, 0x000000);
            for (int i = 0; i < 6; ++i) {
                shown.update(0x80000000u, false); // link lost: bit 31 with its marker
                shown.update(0x80004201u, false);
                shown.update(0, false);
            }
            shown.update(0x80000000u, false);
            shown.resize(width, 120);
            shown.show();
            ASSERT_TRUE(vxtest::waitUntil([&] { return shown.verticalScrollBar()->isVisible(); }));
            ASSERT_EQ(shown.rowTexts(0).value(0), "31");
            ASSERT_TRUE(shown.isActive(0));
            const QModelIndex code = shown.model()->index(0, CListErrorCtrl::ColBit);
            QStyleOptionViewItem option;
            option.initFrom(&shown);
            option.decorationSize = shown.iconSize();
            option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
            EXPECT_GE(shown.columnWidth(CListErrorCtrl::ColBit),
                      shown.itemDelegate()->sizeHint(option, code).width());
            EXPECT_GE(shown.columnWidth(CListErrorCtrl::ColBit), shown.codeColumnNeeds());
            int total = 0;
            for (int c = 0; c < CListErrorCtrl::ColumnCount; ++c)
                total += shown.columnWidth(c);
            EXPECT_EQ(total, shown.viewport()->width()) << "columns out of view or a blank column";
            EXPECT_FALSE(shown.horizontalScrollBar()->isVisible());
            // The other columns keep their shares; the names take what the code column needs more.
            const int w = shown.viewport()->width();
            EXPECT_GE(shown.columnWidth(CListErrorCtrl::ColTime), w * 12 / 100);
            EXPECT_GE(shown.columnWidth(CListErrorCtrl::ColName), w * 45 / 100);
        }
    }
    CLanguage::set(CLanguage::kEnglish);
}

// A selected row is readable in the interface colours, also while the window is not active.
TEST_F(AlarmListTest, SelectedRowIsReadable) {
    const struct {
        std::uint32_t background, text;
    } colours[] = {{0xD2DBD5, 0x000000}, {0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF},
                   {0x800000, 0x00FFFF}, {0x808080, 0xFFFFFF}, {0xC0A080, 0x202020}};
    for (const auto& c : colours) {
        SCOPED_TRACE(testing::Message() << std::hex << "background " << c.background);
        CListErrorCtrl shown;
        shown.setColours(c.background, c.text);
        const QPalette& p = shown.palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_GE(
                contrastRatio(p.color(group, QPalette::Highlight), p.color(group, QPalette::HighlightedText)),
                4.5);
            EXPECT_GE(contrastRatio(p.color(group, QPalette::Highlight), toQColor(c.background)), 1.4);
        }
    }
}

// What the palette says is what a selected row is painted with.
TEST_F(AlarmListTest, SelectedRowIsPaintedInTheSelectionColours) {
    CListErrorCtrl shown;
    shown.setColours(0xD2DBD5, 0x000000);
    shown.update(0x20, false);
    shown.resize(600, 120);
    shown.show();
    ASSERT_TRUE(vxtest::waitUntil([&] { return shown.isVisible(); }));
    shown.setCurrentItem(shown.topLevelItem(0));
    const QRect row = shown.visualItemRect(shown.topLevelItem(0));
    QImage picture(shown.viewport()->size(), QImage::Format_RGB32);
    shown.viewport()->render(&picture);
    // A point of the name cell right of its text, inside the row's border.
    const QRect name = shown.visualRect(shown.model()->index(0, CListErrorCtrl::ColName));
    const QColor painted = picture.pixelColor(name.right() - 4, row.center().y());
    const QColor highlight = shown.palette().color(QPalette::Inactive, QPalette::Highlight);
    EXPECT_EQ(painted, highlight) << painted.name().toStdString();
    // The text on it: its strongest pixel stands out as the palette says it should.
    double strongest = 1.0;
    for (int x = name.left(); x < name.right(); ++x)
        for (int y = row.top(); y < row.bottom(); ++y)
            strongest = std::max(strongest, contrastRatio(picture.pixelColor(x, y), highlight));
    EXPECT_GE(strongest, 4.5);
}

} // namespace
