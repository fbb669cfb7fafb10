#pragma once
// The logging thread's face on the desktop: a notification-area icon with a balloon while logging runs,
// switched to the error picture when the database cannot be used, removed when logging ends. Its
// right-click menu offers "Show database" (string 241), which emits showDatabaseRequested() for the main
// window to open the viewer. Where the desktop has no notification area the icon is skipped silently;
// the state is still tracked and the menu still exists.
#include "database/store/logger.h"

#include <QObject>
#include <QString>
#include <memory>

class CGuiThreadCalls;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class CDbTrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit CDbTrayIcon(QObject* parent = nullptr);
    ~CDbTrayIcon() override;

    // Routes the logger's state changes to this icon and its messages to message boxes (caption
    // string 224, warning icon, on top), both posted to this object's thread. Call before
    // logger.start(); keep this object alive until the logger has stopped.
    void follow(CDbLogger& logger, QWidget* messageParent = nullptr);

    // Applies a state on the GUI thread: Logging shows the icon with the information balloon,
    // Failed the error icon with the error balloon, Ended removes the icon.
    void setState(LoggerState state);
    LoggerState state() const { return m_state; }

    bool trayAvailable() const { return m_tray != nullptr; }
    QString toolTip() const { return m_toolTip; }
    QAction* showDatabaseAction() const { return m_showDatabase; }

  signals:
    void showDatabaseRequested();

  private:
    void showPicture(const QString& picture, const QString& text, bool error);

    std::unique_ptr<QMenu> m_menu;
    CGuiThreadCalls* m_fromLogger; // the logger's reports reach the GUI thread through it
    QAction* m_showDatabase = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    LoggerState m_state = LoggerState::Ended;
    QString m_toolTip;
};
