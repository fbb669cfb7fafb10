/*
 * Holds one vector of alarm rows behind Qt's table interface, replaced only as a whole through
 * setRows().
 */
#pragma once
// The rows of the viewer's error list, handed to the view on demand.
#include "database/viewer_model/viewer_model.h"

#include <QAbstractTableModel>
#include <vector>

class CErrorListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // Taken by value so that a caller can move a long list in without copying it.
    void setRows(std::vector<CListDataItem> rows);
    // Row n of this vector is row n of the model, so an index from the view can be used here
    // directly.
    const std::vector<CListDataItem>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<CListDataItem> m_rows;
};
