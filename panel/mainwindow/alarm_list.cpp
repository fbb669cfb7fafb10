/*
 * Turns the device's alarm word into rows of a tree widget. Each new word is compared with the
 * last one: a bit that came on adds a row at the top, a bit that went off takes the marker from
 * its row, and then the rows are regrouped and the columns refitted. A new row gets a key under
 * which its value is requested, and the answer is matched by that key, so it may arrive after the
 * row has moved or been dropped. Key, active flag and bit number are kept as item data of the code
 * column, apart from the shown texts.
 */
#include "mainwindow/alarm_list.h"

#include "core/colorref.h"
#include "core/language.h"
#include "session/alarm_table.h"
#include "widgets/column_shares.h"
#include "widgets/interface_colours.h"
#include "widgets/pictures.h"

#include <QHeaderView>
#include <QTime>
#include <algorithm>

namespace {
constexpr int KeyRole = Qt::UserRole;
constexpr int ActiveRole = Qt::UserRole + 1;
constexpr int BitRole = Qt::UserRole + 2;
} // namespace

CListErrorCtrl::CListErrorCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(ColumnCount);
    setHeaderLabels({S(Str::AlarmCodeColumn), S(Str::AlarmNameColumn), S(Str::AlarmSpacerColumn),
                     S(Str::AlarmValueColumn), S(Str::AlarmTimeColumn)});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
    applyItemStyle();
}

void CListErrorCtrl::setColours(std::uint32_t background, std::uint32_t text) {
    QPalette p = palette();
    // A missing picture gives a brush with a null texture, and the plain background colour then
    // takes its place.
    QBrush tile(vxPixmap(VxPic::AlarmListBackground));
    if (tile.texture().isNull())
        tile = QBrush(toQColor(background));
    p.setBrush(QPalette::Base, tile);
    p.setBrush(QPalette::AlternateBase, tile);
    p.setColor(QPalette::Text, toQColor(text));
    applySelectionColours(p, toQColor(background));
    setPalette(p);
    // Has to follow setPalette(): the style sheet is built from palette(), so an earlier call
    // would fix the previous colours in it.
    applyItemStyle();
}

void CListErrorCtrl::applyItemStyle() {
    // An item with a border of its own is not given the style's selection, so the selection is named
    // here, in the palette's colours as they are now (a style sheet takes palette colours once).
    const QPalette& p = palette();
    setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid %1; border-bottom: 1px solid %1; }"
                       "QTreeView::item:selected { background: %2; color: %3; }")
            .arg(p.color(QPalette::Mid).name(), p.color(QPalette::Highlight).name(),
                 p.color(QPalette::HighlightedText).name()));
}

void CListErrorCtrl::resizeEvent(QResizeEvent* event) {
    // Also called when the viewport narrows for the vertical scroll bar.
    QTreeWidget::resizeEvent(event);
    applyColumnWidths();
}

int CListErrorCtrl::codeColumnNeeds() const {
    // The marker and the widest bit number, the link-lost alarm's 31.
    return cellWidth(*this, QStringLiteral("31"), vxIcon(VxPic::AlarmActive));
}

void CListErrorCtrl::applyColumnWidths() {
    std::vector<int> widest(ColumnCount, 0);
    // Only the code column states a width of its own here; the other entries stay 0.
    widest[ColBit] = codeColumnNeeds();
    applySharedColumnWidths(*this, {7, 55, 10, 12, 12}, ColName, widest);
}

void CListErrorCtrl::update(std::uint32_t word, bool scaling) {
    if (word == m_lastWord)
        return;
    // Only bits that differ are handled. Going from 0101 to 0110 gives 0011: bit 0 loses its
    // marker, bit 1 gets a row, and bit 2, on in both words, is left alone.
    const std::uint32_t changed = word ^ m_lastWord;
    for (int bit = 0; bit < kAlarmBits; ++bit) {
        // Unsigned, because bit 31 (link lost) cannot be reached by shifting a signed 1 without
        // overflow.
        const std::uint32_t mask = 1u << bit;
        if (!(changed & mask))
            continue;
        if (word & mask) {
            addRow(bit, scaling);
        } else {
            // History rows of the same alarm carry the same bit number, so the active flag is
            // tested as well.
            for (int row = 0; row < topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = topLevelItem(row);
                if (item->data(ColBit, BitRole).toInt() == bit && item->data(ColBit, ActiveRole).toBool()) {
                    item->setData(ColBit, ActiveRole, false);
                    item->setIcon(ColBit, QIcon());
                }
            }
        }
    }
    m_lastWord = word;
    // Regrouping waits until all bits are done, since rows that have just gone off may still stand
    // above active ones.
    keepActiveRowsOnTop();
    applyColumnWidths();
    viewport()->update();
}

void CListErrorCtrl::addRow(int bit, bool scaling) {
    // At the limit the bottom row makes room. Active rows are kept on top, so this is a history
    // row; taking it out passes ownership here, hence the delete.
    if (topLevelItemCount() >= kMaxRows)
        delete takeTopLevelItem(topLevelItemCount() - 1);
    const CListDeviceError* record = alarmRecord(bit);
    auto* item = new QTreeWidgetItem;
    const int key = m_nextKey++;
    item->setText(ColBit, QString::asprintf("%d", bit));
    item->setData(ColBit, KeyRole, key);
    item->setData(ColBit, BitRole, bit);
    item->setData(ColBit, ActiveRole, true);
    item->setIcon(ColBit, vxIcon(VxPic::AlarmActive));
    item->setText(ColName, S(alarmNameId(bit)));
    item->setText(ColCode, record->code);
    item->setText(ColTime, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    for (int c : {ColBit, ColCode, ColValue, ColTime})
        item->setTextAlignment(c, Qt::AlignCenter);
    // The row is in the list, and its placeholder set, before the request is made, so even an
    // answer given during the call would find the row and not be overwritten.
    insertTopLevelItem(0, item);
    // An alarm without a register shows the no-value word, one with a register waits for the
    // answer, and without a request callback the text for value 0 is shown.
    if (record->valueRegister < 0) {
        item->setText(ColValue, S(Str::NoValue));
    } else if (m_request) {
        item->setText(ColValue, QStringLiteral("…"));
        m_request(key, record->valueRegister, record->registerCount, scaling && alarmValueScaled(*record));
    } else {
        item->setText(ColValue, alarmValueText(*record, 0));
    }
    scrollToTop();
}

void CListErrorCtrl::setValue(int rowKey, std::uint32_t value) {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        if (item->data(ColBit, KeyRole).toInt() == rowKey) {
            // The row's own bit leads back to the alarm record, so an answer needs to carry only
            // the key and the raw value.
            item->setText(ColValue, alarmValueText(*alarmRecord(item->data(ColBit, BitRole).toInt()), value));
            applyColumnWidths();
            return;
        }
    }
}

// Takes every row out, which hands the items to this method, and adds them back in the new order.
// The partition is stable, so off1, on1, off2, on2 becomes on1, on2, off1, off2.
void CListErrorCtrl::keepActiveRowsOnTop() {
    QList<QTreeWidgetItem*> items;
    while (topLevelItemCount() > 0)
        items.append(takeTopLevelItem(0));
    std::stable_partition(items.begin(), items.end(),
                          [](QTreeWidgetItem* item) { return item->data(ColBit, ActiveRole).toBool(); });
    addTopLevelItems(items);
}

void CListErrorCtrl::clear() {
    QTreeWidget::clear();
    // With the last word at 0, alarms that are still on count as newly raised and get rows again
    // at the next update().
    m_lastWord = 0;
    m_nextKey = 0;
}

// A row number outside the list gives an empty list of texts.
QStringList CListErrorCtrl::rowTexts(int row) const {
    QStringList texts;
    if (const QTreeWidgetItem* item = topLevelItem(row))
        for (int c = 0; c < ColumnCount; ++c)
            texts << item->text(c);
    return texts;
}

std::vector<QStringList> CListErrorCtrl::allRowTexts() const {
    std::vector<QStringList> rows;
    for (int row = 0; row < rowCount(); ++row)
        rows.push_back(rowTexts(row));
    return rows;
}

bool CListErrorCtrl::isActive(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->data(ColBit, ActiveRole).toBool();
}
