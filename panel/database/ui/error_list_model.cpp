/*
 * Answers a view's questions about a flat, read-only table of alarms from the vector last given to
 * setRows(). The column number ties the headers, the alignment and the cell texts together, so a
 * change of column order must be made in each of them.
 */
#include "database/ui/error_list_model.h"

#include "core/language.h"

namespace {
constexpr int kColumns = 5;
constexpr Str::Id kHeaders[kColumns] = {Str::AlarmCodeColumn, Str::AlarmNameColumn, Str::AlarmSpacerColumn,
                                        Str::AlarmValueColumn, Str::AlarmTimeColumn};
} // namespace

// The reset pair makes attached views drop their old indexes and ask for everything again;
// swapping the vector outside it would leave them with stale rows.
void CErrorListModel::setRows(std::vector<CListDataItem> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Rows have no children, so a valid parent gets 0; otherwise a tree view would find the whole
// table again under each row.
int CErrorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CErrorListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CErrorListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    // Only the name column is left-aligned. The flags are cast to int so that the variant holds a
    // plain number.
    if (role == Qt::TextAlignmentRole)
        return int(index.column() == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    const CListDataItem& row = m_rows[std::size_t(index.row())];
    // The name column gives way to the others in a narrow window; its tool tip names the alarm whole.
    if (role == Qt::ToolTipRole && index.column() == 1)
        return row.name;
    if (role != Qt::DisplayRole)
        return {};
    // Column 0 shows the bit and column 2 the code; column 3 falls to the default and stays empty.
    switch (index.column()) {
    case 0:
        return row.bit;
    case 1:
        return row.name;
    case 2:
        return row.code;
    case 4:
        return row.time;
    default:
        return QString(); // the hidden value column
    }
}

QVariant CErrorListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return S(kHeaders[section]);
    if (role == Qt::TextAlignmentRole)
        return int(section == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}
