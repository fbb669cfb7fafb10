#pragma once
// One parameter row of the grid: name and value of a ParamItem, range-tested editing and the changed mark.
#include "parameters/model/param_item.h"

#include <QTreeWidgetItem>

class QPainter;
class QStyleOptionViewItem;

class CValueMinMaxSubProp : public QTreeWidgetItem {
  public:
    static constexpr int kType = QTreeWidgetItem::UserType + 742;

    // The item must outlive the row (the editor owns both).
    explicit CValueMinMaxSubProp(ParamItem* item);

    ParamItem& param() { return *m_item; }
    const ParamItem& param() const { return *m_item; }

    int GetAddr() const { return m_item->addr(); }
    virtual bool IsChanged() const { return m_item->isChanged(); }
    void SetChanged(bool changed, bool redraw);

    // Text finished in the in-place editor. Out-of-range text is refused with the range message;
    // a commit that arrives while that message is on screen ends the editing silently.
    void commitEditedText(const QString& text, QWidget* messageOwner);
    bool isInMessage() const { return m_bInMessage; }

    // Value cell: bold red while marked, bold while it differs from the factory value, the unread text in
    // italics while unread, greyed when read-only; left-aligned, elided, 3 px inside the cell. Returns
    // whether the text was cut.
    bool drawValue(QPainter* painter, const QStyleOptionViewItem& option) const;

    // Re-reads name, value and unread tool tip from the item and repaints the row.
    void refresh();

  private:
    ParamItem* m_item;
    bool m_bInMessage = false;
};
