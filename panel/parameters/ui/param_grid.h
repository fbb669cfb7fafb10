#pragma once
// The property grid of the parameter editor: a tree with one collapsible row per group and one row per
// parameter (name | value), in-place editing of the value, and the description area below.
#include "parameters/model/param_item.h"

#include <QTreeWidget>
#include <QWidget>
#include <vector>

class CParamDescription;
class CValueMinMaxSubProp;

// The tree itself; the divider between name and value can be dragged although no header is shown.
class CParamTree : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CParamTree(QWidget* parent = nullptr);

    CValueMinMaxSubProp* rowAt(const QModelIndex& index) const;

    int namePercent() const { return m_namePercent; }
    void setNamePercent(int percent);

    // No type-ahead search: letters typed on a read-only row must not jump to another row.
    void keyboardSearch(const QString&) override {}

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool nearDivider(int x) const;
    void applyColumnWidths();

    int m_namePercent = 80;
    bool m_draggingDivider = false;
};

class CParamGrid : public QWidget {
    Q_OBJECT
  public:
    explicit CParamGrid(QWidget* parent = nullptr);

    // One group row (expanded) per group, one row per item; the set must outlive the rows.
    void build(ParamSet& set);
    void clear();

    CParamTree* tree() const { return m_tree; }
    CParamDescription* description() const { return m_description; }

    QTreeWidgetItem* groupRow(std::size_t group) const;
    CValueMinMaxSubProp* row(std::size_t group, std::size_t index) const;
    CValueMinMaxSubProp* rowByAddr(int addr) const;
    void refreshAll();

    // Starts the in-place editor of a row's value, as a click on the value cell does.
    void editValue(CValueMinMaxSubProp* row);

  private:
    void showDescriptionOf(QTreeWidgetItem* item);

    CParamTree* m_tree;
    CParamDescription* m_description;
};
