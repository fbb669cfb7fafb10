/*
 * Holds references to the dashboard and the settings, so both must outlive the object that stores
 * them.
 */
#include "app_services.h"

#include "language.h"
#include "settings.h"
#include "vxmsg.h"

AppServices::AppServices(CVxPanelDlg& dashboard, CSettings& settings)
    : m_dashboard(dashboard), m_settings(settings) {}

AppServices::~AppServices() = default;

DashboardServices AppServices::dashboardServices() {
    DashboardServices s;
    return s;
}
