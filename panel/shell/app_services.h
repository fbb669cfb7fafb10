/*
 * Keeps references to the dashboard, settings and snapshot, which must outlive this object, but
 * owns the tray icon and the logger.
 */
#pragma once
// Plugs the program's other windows and the logging thread into the dashboard.
#include "mainwindow/vxpanel_dlg.h"

#include <QPointer>
#include <memory>

class CDBDialog;
class CDbLogger;
class CDbTrayIcon;
class CSettings;
class CSnapshot;

class AppServices {
  public:
    AppServices(CVxPanelDlg& dashboard, CSettings& settings, CSnapshot& snapshot);
    // Defined in the .cpp file, where the types behind the unique_ptr members are complete.
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    DashboardServices dashboardServices();

  private:
    bool startLogging(QWidget* owner);
    void stopLogging();
    void openDatabase(QWidget* owner);
    bool closeDatabase();

    CVxPanelDlg& m_dashboard;
    CSettings& m_settings;
    CSnapshot& m_snapshot;
    // Declared before the logger and therefore destroyed after it.
    std::unique_ptr<CDbTrayIcon> m_tray;
    std::unique_ptr<CDbLogger> m_logger;
    QPointer<CDBDialog> m_viewer;
};
