#pragma once
// How a list's columns share its width. Every column but the name column gets its share of the width,
// or the room its widest text needs where that is more; the name column gets what is left, so that
// all columns stay in view at once and a wider list gives its extra room to the names.
#include <QString>
#include <vector>

class QAbstractItemView;
class QIcon;
class QTreeView;

struct ColumnShare {
    int percent = 0; // of the list's width; 0: a hidden column, width 0
    int widest = 0;  // pixels its widest text (and icon) needs
};

// Widths for a list `width` pixels wide. The name column never gets less than `nameMinimum`; only then
// do the widths add up to more than `width`.
std::vector<int> sharedColumnWidths(int width, const std::vector<ColumnShare>& columns, int nameColumn,
                                    int nameMinimum);

// The room one cell of `view` needs for `text` (and `icon`), with the view's font and style.
int cellWidth(const QAbstractItemView& view, const QString& text, const QIcon& icon);

// The room the widest of a column's cells now in `view` and its header text need.
int columnWidthNeeded(const QTreeView& view, int column);

// Gives the columns of `view` their shared widths for the viewport's width (a hidden column stays
// hidden); `widest` adds room that cells not yet in the list will need.
void applySharedColumnWidths(QTreeView& view, const std::vector<int>& percents, int nameColumn,
                             const std::vector<int>& widest = {});
