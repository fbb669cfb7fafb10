#include "parameters/ui/valueminmaxsubprop.h"

#include "core/language.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace {
constexpr int kValueInset = 3;
const QColor kChangedColour(255, 0, 0);
const QColor kUnreadColour(150, 90, 0);
} // namespace

CValueMinMaxSubProp::CValueMinMaxSubProp(ParamItem* item) : QTreeWidgetItem(kType), m_item(item) {
    // Read-only rows stay selectable so that their description can be read; they are drawn greyed.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (item->isEditable())
        flags |= Qt::ItemIsEditable;
    setFlags(flags);
    refresh();
}

// With redraw false the mark is set but the row keeps its look until a later refresh.
void CValueMinMaxSubProp::SetChanged(bool changed, bool redraw) {
    m_item->setChanged(changed);
    if (redraw)
        refresh();
}

void CValueMinMaxSubProp::refresh() {
    setText(0, m_item->name());
    setText(1, m_item->shownValue()); // also repaints the row
    const QString tip = m_item->isUnread() ? S(Str::ParamValueUnreadTip) : QString();
    setToolTip(0, tip);
    setToolTip(1, tip);
    QFont font = this->font(0);
    font.setBold(!m_item->isUnread() && !m_item->isFactoryValue());
    setFont(0, font);
}

void CValueMinMaxSubProp::commitEditedText(const QString& text, QWidget* messageOwner) {
    // The range message can take the focus from the editor and so cause a second commit, which
    // this flag drops.
    if (m_bInMessage)
        return;
    switch (m_item->commitText(text)) {
    case ParamItem::Commit::Unchanged:
        return;
    case ParamItem::Commit::OutOfRange:
        m_bInMessage = true;
        vxMessage(messageOwner, m_item->rangeMessage(), S(Str::AppName),
                  {.icon = VxIcon::Warning, .topmost = true});
        m_bInMessage = false;
        return;
    case ParamItem::Commit::Accepted:
        refresh();
        return;
    }
}

bool CValueMinMaxSubProp::drawValue(QPainter* painter, const QStyleOptionViewItem& option) const {
    painter->save();
    QFont font = option.font;
    QColor colour =
        option.palette.color(m_item->isEditable() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    if (m_item->isUnread()) {
        font.setItalic(true);
        // On the selection's colour the unread colour would hardly show.
        colour = option.state.testFlag(QStyle::State_Selected)
                     ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                     : kUnreadColour;
    } else if (m_item->isChanged() || !m_item->isFactoryValue()) {
        font.setBold(true);
    }
    if (m_item->isChanged())
        colour = kChangedColour;
    painter->setFont(font);
    painter->setPen(colour);
    const QRect cell = option.rect.adjusted(kValueInset, 0, -kValueInset, 0);
    const QString full = m_item->shownValue();
    const QString shown = QFontMetrics(font).elidedText(full, Qt::ElideRight, cell.width());
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
    return shown != full;
}
