/*
 * Turns the logger's reports into an icon, a tool tip and balloons in the notification area. The
 * callbacks that follow() installs only post to m_fromLogger, so setState() and the message box
 * run later on this object's thread and no widget is touched by the caller. setState() chooses
 * picture and text for a state, and showPicture() puts them on the icon.
 */
#include "database/ui/db_tray_icon.h"

#include "core/language.h"
#include "database/store/measure_db.h"
#include "widgets/gui_thread_calls.h"
#include "widgets/pictures.h"
#include "widgets/vxmsg.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// The notification area's own field sizes; longer texts are cut, as the desktop would.
constexpr qsizetype kToolTipChars = 63;
constexpr qsizetype kBalloonTextChars = 127;
constexpr qsizetype kBalloonTitleChars = 47;
constexpr int kBalloonMs = 5000;
} // namespace

CDbTrayIcon::CDbTrayIcon(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_fromLogger(new CGuiThreadCalls(this)) {
    m_showDatabase = m_menu->addAction(S(Str::ShowDatabase));
    connect(m_showDatabase, &QAction::triggered, this, &CDbTrayIcon::showDatabaseRequested);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        // The tray icon does not take ownership of the menu; m_menu keeps it.
        m_tray->setContextMenu(m_menu.get());
    }
}

CDbTrayIcon::~CDbTrayIcon() {
    // Members are destroyed before QObject deletes its children, so the menu goes before the icon.
    // Hiding here takes the icon off the desktop while its menu still exists.
    if (m_tray)
        m_tray->hide();
}

void CDbTrayIcon::follow(CDbLogger& logger, QWidget* messageParent) {
    // Becomes null if the window is destroyed before a posted message runs; the box then simply
    // has no parent.
    QPointer<QWidget> parent = messageParent;
    logger.onStateChanged = [this](LoggerState state) {
        m_fromLogger->post([this, state] { setState(state); });
    };
    logger.onMessage = [this, parent](const QString& text) {
        m_fromLogger->post([parent, text] {
            vxMessage(parent, text, CMeasureDb::messageCaption(), {.icon = VxIcon::Warning, .topmost = true});
        });
    };
}

void CDbTrayIcon::showPicture(const QString& picture, const QString& text, bool error) {
    // Stored before the tray check, so toolTip() answers on a desktop without a notification area
    // too.
    m_toolTip = text.left(kToolTipChars);
    if (!m_tray)
        return;
    m_tray->setIcon(vxIcon(picture));
    m_tray->setToolTip(m_toolTip);
    m_tray->show();
    m_tray->showMessage(S(Str::DatabaseViewerCaption).left(kBalloonTitleChars), text.left(kBalloonTextChars),
                        error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, kBalloonMs);
}

void CDbTrayIcon::setState(LoggerState state) {
    m_state = state;
    switch (state) {
    case LoggerState::Logging:
        showPicture(VxPic::TrayDatabase, S(Str::DatabaseViewerCaption), false);
        break;
    case LoggerState::Failed:
        showPicture(VxPic::TrayDatabaseError, S(Str::CaptionError), true);
        break;
    case LoggerState::Ended:
        m_toolTip.clear();
        if (m_tray)
            m_tray->hide();
        break;
    }
}
