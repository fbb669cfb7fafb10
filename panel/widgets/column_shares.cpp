/*
 * Divides a list's width among its columns. applySharedColumnWidths measures the visible columns,
 * hands the numbers to sharedColumnWidths, which is plain arithmetic without a view, and resizes
 * the header sections that differ. cellWidth lets a caller measure a text that is not in the list
 * yet and pass it in as extra room.
 */
#include "widgets/column_shares.h"

#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>

std::vector<int> sharedColumnWidths(int width, const std::vector<ColumnShare>& columns, int nameColumn,
                                    int nameMinimum) {
    std::vector<int> widths(columns.size(), 0);
    int others = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (int(c) == nameColumn || columns[c].percent <= 0)
            continue;
        // In a list 400 wide, 15 percent is 60; a widest text of 72 raises that to 72. The
        // division rounds down, and the lost pixels end up in the name column.
        widths[c] = std::max(width * columns[c].percent / 100, columns[c].widest);
        others += widths[c];
    }
    // With 400 in all and 152 taken by the others, the name column gets 248. An index outside the
    // columns leaves no name column, and the rest stays unassigned.
    if (nameColumn >= 0 && nameColumn < int(columns.size()))
        widths[std::size_t(nameColumn)] = std::max(width - others, nameMinimum);
    return widths;
}

int cellWidth(const QAbstractItemView& view, const QString& text, const QIcon& icon) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    if (!icon.isNull()) {
        option.icon = icon;
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize =
            view.iconSize().isValid()
                ? view.iconSize()
                : QSize(view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view),
                        view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view));
        option.decorationPosition = QStyleOptionViewItem::Left;
    }
    option.displayAlignment = Qt::AlignCenter;
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

int columnWidthNeeded(const QTreeView& view, int column) {
    // QTreeView makes its sizeHintForColumn protected; the call through the base class, where it
    // is public, still runs the tree's own version.
    return std::max(static_cast<const QAbstractItemView&>(view).sizeHintForColumn(column),
                    view.header()->sectionSizeHint(column));
}

void applySharedColumnWidths(QTreeView& view, const std::vector<int>& percents, int nameColumn,
                             const std::vector<int>& widest) {
    std::vector<ColumnShare> columns;
    for (std::size_t c = 0; c < percents.size(); ++c) {
        const int column = int(c);
        const bool shown = percents[c] > 0 && !view.isColumnHidden(column);
        int needed = 0;
        // The name column is not measured, since it takes what is left.
        if (shown && column != nameColumn)
            needed = std::max(columnWidthNeeded(view, column), c < widest.size() ? widest[c] : 0);
        columns.push_back({shown ? percents[c] : 0, needed});
    }
    const std::vector<int> widths = sharedColumnWidths(view.viewport()->width(), columns, nameColumn,
                                                       view.header()->minimumSectionSize());
    // The name column's percentage only has to be above 0 to mark it as shown; its value does not
    // affect the width.
    for (std::size_t c = 0; c < widths.size(); ++c)
        if (columns[c].percent > 0 && view.header()->sectionSize(int(c)) != widths[c])
            view.header()->resizeSection(int(c), widths[c]);
}
