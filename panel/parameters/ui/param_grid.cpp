/*
 * Shows a ParamSet as a two-column tree and lets its values be edited in place. build() makes one
 * tree row per item, and the delegate draws, edits and explains the rows by asking the
 * CValueMinMaxSubProp behind each index. Group rows have another item type, so rowAt() returns
 * null for them and they get the standard treatment. The tree also handles the mouse itself to
 * move the divider between the columns, whose position is kept as a percentage. Selecting a row
 * sends its texts to the description area.
 */
#include "parameters/ui/param_grid.h"

#include "parameters/ui/param_description.h"
#include "parameters/ui/valueminmaxsubprop.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
const QColor kBackground(242, 250, 255);
const QColor kText(3, 75, 155);
const QColor kGroupBackground(200, 236, 209);
const QColor kReadOnlyText(150, 156, 162);
// Distance in pixels to either side of the divider at which it can still be gripped.
constexpr int kDividerGrip = 4;
constexpr int kMinPercent = 10;
constexpr int kMaxPercent = 90;
constexpr int kValueInset = 3;

// Connects the view with the parameter rows: the row supplies the texts and takes the typed text,
// while the delegate decides which cells can be edited and which tool tip appears.
class CParamValueDelegate : public QStyledItemDelegate {
  public:
    explicit CParamValueDelegate(CParamTree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        CValueMinMaxSubProp* row = m_tree->rowAt(index);
        if (!row) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        // Must come before the colour is changed below, because it can put the item's own
        // foreground into the palette.
        initStyleOption(&opt, index);
        if (!row->param().isEditable())
            opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Disabled, QPalette::Text));
        if (index.column() != 1) {
            QStyledItemDelegate::paint(painter, opt, index);
            return;
        }
        opt.text.clear(); // background and selection from the style, the value drawn by the row
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        row->drawValue(painter, opt);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        CValueMinMaxSubProp* row = m_tree->rowAt(index);
        // Returning null keeps the editor closed. Clicks on read-only values get this far, because
        // mousePressEvent() calls edit() without testing isEditable().
        if (!row || index.column() != 1 || !row->param().isEditable())
            return nullptr;
        auto* edit = new QLineEdit(parent); // any text may be typed; it is tested when committed
        edit->setObjectName(QStringLiteral("paramValueEditor"));
        edit->setFrame(false);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The shown value is only a placeholder, visible while the edit text is empty, so it is
        // not committed as typed text.
        if (CValueMinMaxSubProp* row = m_tree->rowAt(index)) {
            auto* edit = static_cast<QLineEdit*>(editor);
            edit->setText(row->param().editText());
            edit->setPlaceholderText(row->param().shownValue());
            edit->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (CValueMinMaxSubProp* row = m_tree->rowAt(index))
            row->commitEditedText(static_cast<QLineEdit*>(editor)->text(), m_tree->window());
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        CValueMinMaxSubProp* row = m_tree->rowAt(index);
        // Tested before the width check, so an unread row explains itself in both columns.
        if (event->type() == QEvent::ToolTip && row && row->param().isUnread()) {
            QToolTip::showText(event->globalPos(), row->toolTip(index.column()), view);
            return true;
        }
        if (event->type() == QEvent::ToolTip && row && index.column() == 1) {
            QFont font = option.font;
            // Measured in bold, so a value that fits only in the regular weight gets the tip too.
            // The inset counts on both sides: a cell 100 wide leaves 94 for the text.
            font.setBold(true);
            const QString full = row->param().shownValue();
            if (QFontMetrics(font).horizontalAdvance(full) > option.rect.width() - 2 * kValueInset)
                QToolTip::showText(event->globalPos(), full, view);
            else
                QToolTip::hideText();
            // Reports the event as handled even without a tip, so the base class does not show one
            // of its own.
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

  private:
    CParamTree* m_tree;
};
} // namespace

CParamTree::CParamTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("paramTree"));
    setColumnCount(2);
    setHeaderHidden(true);
    // The value column takes whatever the name column leaves, so applyColumnWidths() sets only
    // column 0.
    header()->setStretchLastSection(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over the divider.
    setMouseTracking(true);
    setItemDelegate(new CParamValueDelegate(this));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kBackground);
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::Text, kText);
    // The delegate takes its colour for rows that are not editable from this entry.
    pal.setColor(QPalette::Disabled, QPalette::Text, kReadOnlyText);
    setPalette(pal);
}

CValueMinMaxSubProp* CParamTree::rowAt(const QModelIndex& index) const {
    QTreeWidgetItem* item = itemFromIndex(index);
    // The type is compared before the cast, since group rows are plain QTreeWidgetItem objects. An
    // invalid index gives no item and so null.
    return item && item->type() == CValueMinMaxSubProp::kType ? static_cast<CValueMinMaxSubProp*>(item)
                                                              : nullptr;
}

void CParamTree::setNamePercent(int percent) {
    // Keeps both columns at 10 percent or more, so that neither can be dragged out of sight.
    m_namePercent = qBound(kMinPercent, percent, kMaxPercent);
    applyColumnWidths();
}

void CParamTree::applyColumnWidths() {
    // At 80 percent a viewport 500 wide gives the name column 400.
    setColumnWidth(0, viewport()->width() * m_namePercent / 100);
}

void CParamTree::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // The percentage stays and the pixels follow, so the divider keeps its relative place when the
    // window is resized.
    applyColumnWidths();
}

bool CParamTree::nearDivider(int x) const {
    return qAbs(x - columnWidth(0)) <= kDividerGrip;
}

void CParamTree::mousePressEvent(QMouseEvent* event) {
    // A press on the divider does not reach the base class, so it neither changes the selection
    // nor opens an editor. The flag then leads the moves and the release to the dragging code.
    if (event->button() == Qt::LeftButton && nearDivider(int(event->position().x()))) {
        m_draggingDivider = true;
        return;
    }
    QTreeWidget::mousePressEvent(event);
    // A click on a value cell opens its editor at once, as in a property sheet.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Comes after the base class has made the row current. Group rows are excluded by rowAt().
    if (event->button() == Qt::LeftButton && index.column() == 1 && rowAt(index))
        edit(index);
}

void CParamTree::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    if (m_draggingDivider) {
        // Guards the division. In a viewport 500 wide, x = 300 gives 60 percent, and x = 480 gives
        // 96, which setNamePercent() holds at 90.
        if (viewport()->width() > 0)
            setNamePercent(x * 100 / viewport()->width());
        return;
    }
    viewport()->setCursor(nearDivider(x) ? Qt::SplitHCursor : Qt::ArrowCursor);
    QTreeWidget::mouseMoveEvent(event);
}

void CParamTree::mouseReleaseEvent(QMouseEvent* event) {
    // The base class did not see the press that began the drag, so it does not get the release
    // either.
    if (m_draggingDivider) {
        m_draggingDivider = false;
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

CParamGrid::CParamGrid(QWidget* parent)
    : QWidget(parent), m_tree(new CParamTree(this)), m_description(new CParamDescription(this)) {
    setObjectName(QStringLiteral("paramGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_description);
    setFocusProxy(m_tree);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { showDescriptionOf(current); });
}

void CParamGrid::build(ParamSet& set) {
    // Removes the old rows first, since they belong to the set shown before.
    clear();
    for (ParamGroup& group : set) {
        // Passing the tree as parent appends the row, so top-level positions equal group indexes;
        // groupRow() and row() rely on this.
        auto* groupItem = new QTreeWidgetItem(m_tree, QStringList{group.text});
        groupItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        groupItem->setFirstColumnSpanned(true);
        groupItem->setBackground(0, kGroupBackground);
        groupItem->setForeground(0, Qt::black);
        // The row is given the item's address, so the set's items must stay where they are while
        // the rows exist. The loop needs references for the same reason.
        for (ParamItem& item : group.items)
            groupItem->addChild(new CValueMinMaxSubProp(&item));
        groupItem->setExpanded(true);
    }
}

void CParamGrid::clear() {
    m_tree->clear();
    m_description->setContent(QString(), QString(), QString());
}

QTreeWidgetItem* CParamGrid::groupRow(std::size_t group) const {
    return m_tree->topLevelItem(int(group));
}

CValueMinMaxSubProp* CParamGrid::row(std::size_t group, std::size_t index) const {
    // Indexes out of range give null here and below, which callers must test.
    QTreeWidgetItem* g = groupRow(group);
    QTreeWidgetItem* child = g ? g->child(int(index)) : nullptr;
    return child && child->type() == CValueMinMaxSubProp::kType ? static_cast<CValueMinMaxSubProp*>(child)
                                                                : nullptr;
}

// Searches the rows in display order; if an address occurs twice, the first row is returned.
CValueMinMaxSubProp* CParamGrid::rowByAddr(int addr) const {
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g)
        for (int i = 0; i < m_tree->topLevelItem(g)->childCount(); ++i)
            if (CValueMinMaxSubProp* r = row(std::size_t(g), std::size_t(i)); r && r->GetAddr() == addr)
                return r;
    return nullptr;
}

void CParamGrid::refreshAll() {
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g)
        for (int i = 0; i < m_tree->topLevelItem(g)->childCount(); ++i)
            if (CValueMinMaxSubProp* r = row(std::size_t(g), std::size_t(i)))
                r->refresh();
    // The description is a copy of the item's texts, so it has to be fetched again as well.
    showDescriptionOf(m_tree->currentItem());
}

void CParamGrid::editValue(CValueMinMaxSubProp* row) {
    // Making the row current first also brings up its description through currentItemChanged.
    m_tree->setCurrentItem(row, 1);
    m_tree->editItem(row, 1);
}

void CParamGrid::showDescriptionOf(QTreeWidgetItem* item) {
    if (!item) {
        m_description->setContent(QString(), QString(), QString());
    } else if (item->type() == CValueMinMaxSubProp::kType) {
        const ParamItem& p = static_cast<CValueMinMaxSubProp*>(item)->param();
        m_description->setContent(p.name(), p.rangeLine(), p.description());
    } else {
        // A group row shows only its title, with empty range and description.
        m_description->setContent(item->text(0), QString(), QString());
    }
}
