/*
 * Builds a fixed row of icon-only buttons and translates clicks into command numbers. addCommand()
 * creates the action, sizes its button and records the action under its number; the other methods
 * look it up there, and a click emits commandTriggered() with the same number.
 */
#include "database/ui/dlg_toolbar.h"

#include "core/language.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QToolButton>

namespace {
constexpr int kIconSide = 24;
constexpr int kMaxTipLength = 80;
} // namespace

CDlgToolBar::CDlgToolBar(int buttonSize, QWidget* parent) : QToolBar(parent), m_buttonSize(buttonSize) {
    setIconSize(QSize(kIconSide, kIconSide));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QAction* CDlgToolBar::addCommand(int command, const QString& picture, Str::Id tipId) {
    return addCommand(command, picture, S(tipId));
}

// Object names are derived from the number: command 188 gives the action "command188" and its
// button "button188". Adding a number twice leaves both buttons working, but the map then knows
// only the later one.
QAction* CDlgToolBar::addCommand(int command, const QString& picture, const QString& tip) {
    QAction* action = addAction(vxIcon(picture), QString());
    action->setObjectName(QStringLiteral("command%1").arg(command));
    action->setToolTip(tip.left(kMaxTipLength));
    // The tool bar creates the button itself inside addAction(), so it can be fetched and given
    // its fixed square size only afterwards.
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action))) {
        button->setFixedSize(m_buttonSize, m_buttonSize);
        button->setObjectName(QStringLiteral("button%1").arg(command));
    }
    connect(action, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
    m_commands[command] = action;
    return action;
}

// Returns null for an unknown number without adding an entry to the map; the two methods below
// rely on that.
QAction* CDlgToolBar::command(int command) const {
    const auto it = m_commands.find(command);
    return it == m_commands.end() ? nullptr : it->second;
}

void CDlgToolBar::setCommandEnabled(int id, bool enabled) {
    if (QAction* a = command(id))
        a->setEnabled(enabled);
}

bool CDlgToolBar::commandEnabled(int id) const {
    const QAction* a = command(id);
    return a && a->isEnabled();
}

// Counts in the order of the actions, and any position outside the list gives an empty string.
QString CDlgToolBar::toolTipAt(int position) const {
    const QList<QAction*> list = actions();
    return position >= 0 && position < list.size() ? list[position]->toolTip() : QString();
}
