#pragma once
// Plugs the program's other windows and the logging thread into the dashboard.
#include "vxpanel_dlg.h"

class CSettings;

class AppServices {
  public:
    AppServices(CVxPanelDlg& dashboard, CSettings& settings);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    DashboardServices dashboardServices();

  private:
    CVxPanelDlg& m_dashboard;
    CSettings& m_settings;
};
