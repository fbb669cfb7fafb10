#pragma once
// CDlgToolBar: a row of tool buttons addressed by command id, with tool tips from the string table.
#include "core/strings/string_id.h"

#include <QToolBar>
#include <map>

class CDlgToolBar : public QToolBar {
    Q_OBJECT
  public:
    CDlgToolBar(int buttonSize, QWidget* parent = nullptr);

    // Appends a button with the picture and the tool tip string; returns its action.
    QAction* addCommand(int command, const QString& picture, Str::Id tipId);
    // The same with a tool tip that is not in the string table.
    QAction* addCommand(int command, const QString& picture, const QString& tip);
    QAction* command(int command) const;
    void setCommandEnabled(int command, bool enabled);
    bool commandEnabled(int command) const;
    // The tool tip of the button at a position, as the window system asks for it.
    QString toolTipAt(int position) const;

  signals:
    void commandTriggered(int command);

  private:
    int m_buttonSize;
    std::map<int, QAction*> m_commands;
};
