/*
 * Builds the set of callbacks through which the dashboard opens and closes the other windows and
 * runs the logger. Most callbacks forward to a dialog function or to a private method here, and
 * they read the shared settings and snapshot when called. Logging goes through startLogging() and
 * stopLogging(), which keep at most one logger. The database viewer can be requested by the
 * dashboard or by the tray icon, and both requests end in openDatabase().
 */
#include "shell/app_services.h"

#include "app_windows/about_dlg.h"
#include "app_windows/help.h"
#include "app_windows/settings_dlg.h"
#include "core/language.h"
#include "core/settings.h"
#include "database/store/logger.h"
#include "database/ui/db_dialog.h"
#include "database/ui/db_tray_icon.h"
#include "mainwindow/alarm_list.h"
#include "parameters/ui/settdevdlg.h"
#include "report/produce_report.h"
#include "session/poll_table.h"
#include "widgets/off_gui_thread.h"
#include "widgets/vxmsg.h"

#include <QCoreApplication>
#include <QThread>

AppServices::AppServices(CVxPanelDlg& dashboard, CSettings& settings, CSnapshot& snapshot)
    : m_dashboard(dashboard), m_settings(settings), m_snapshot(snapshot),
      m_tray(std::make_unique<CDbTrayIcon>()) {
    // The dashboard is the context object, so the connection ends with the dashboard or with the
    // tray icon, whichever goes first.
    QObject::connect(m_tray.get(), &CDbTrayIcon::showDatabaseRequested, &m_dashboard,
                     [this] { openDatabase(&m_dashboard); });
}

// Logging stops while the tray icon and the snapshot still exist. The viewer is deleted rather
// than closed, so its close handler cannot refuse; if none is open, the delete does nothing.
AppServices::~AppServices() {
    stopLogging();
    delete m_viewer;
    CSettDevDlg::closeWithoutQuestions();
}

// Several callbacks capture this object, so it must outlive every use of the returned set.
DashboardServices AppServices::dashboardServices() {
    DashboardServices s;
    s.openParameters = [this](QWidget*) {
        // Read at the moment of the request, so the editor opens with the current state, not the
        // one when the callbacks were made.
        const bool online = m_snapshot.acquisitionRunning.load() == 1;
        CSettDevDlg::openFromMainWindow(online, int(m_snapshot.firmware.load()));
    };
    s.closeParameters = [] {
        CSettDevDlg* editor = CSettDevDlg::instance();
        // No open editor counts as closed; otherwise the result is false when the editor refuses
        // to close.
        return !editor || editor->close();
    };
    s.closeParametersQuietly = [] { CSettDevDlg::closeWithoutQuestions(); };
    s.openDatabase = [this](QWidget* owner) { openDatabase(owner); };
    s.closeDatabase = [this] { return closeDatabase(); };
    s.openSettings = [this](QWidget* owner) { showSettingsDialog(owner, m_settings); };
    s.openAbout = [this](QWidget* owner) { showAboutDialog(owner, m_settings); };
    s.openHelp = [] { openHelp(); };
    s.produceReport = [this](QWidget* owner) {
        produceReport(owner, m_settings, m_snapshot, m_dashboard.alarmList()->allRowTexts(),
                      DeviceIo::library());
    };
    s.startLogging = [this](QWidget* owner) { return startLogging(owner); };
    s.stopLogging = [this] { stopLogging(); };
    return s;
}

// A running logger is stopped before its successor is made. If the new one fails to start it is
// destroyed at once, which leaves m_logger empty and a later stopLogging() with nothing to do.
bool AppServices::startLogging(QWidget* owner) {
    stopLogging();
    m_logger = std::make_unique<CDbLogger>(m_snapshot, m_settings);
    m_tray->follow(*m_logger, owner);
    if (!m_logger->start()) {
        m_logger.reset();
        return false;
    }
    return true;
}

void AppServices::stopLogging() {
    if (!m_logger)
        return;
    // The closing row is written at once, but another program may hold the file for a while (busy
    // time-out): the windows stay painted meanwhile, and input waits until the stop is done.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        runOffGuiThread(WaitInput::Deferred, [this] { m_logger->stop(); });
    else
        m_logger->stop();
    // Must stay after the stop on both routes, because stop() runs on this object.
    m_logger.reset();
}

void AppServices::openDatabase(QWidget*) {
    // One viewer at most: a second request brings the open one to the front.
    if (!m_viewer) {
        m_viewer = new CDBDialog(m_settings, nullptr);
        // The viewer deletes itself once closed and the QPointer turns null, so the next request
        // creates a new one.
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    // show() alone would leave a minimized window minimized.
    if (m_viewer->isMinimized())
        m_viewer->showNormal();
    else
        m_viewer->show();
    m_viewer->raise();
    m_viewer->activateWindow();
}

bool AppServices::closeDatabase() {
    return !m_viewer || m_viewer->close();
}
