#pragma once
// The report's text: the template with every placeholder replaced by what was gathered for it.
#include "report/device_log.h"

#include <QDateTime>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

// Everything the report shows, gathered before the template is filled.
struct ReportFacts {
    QDateTime now;                      // local time of the report
    unsigned deviceType = 0;            // register 0 of the connected device
    unsigned firmware = 0;              // register 1
    int unitAddress = 0;                // the device's Modbus address
    DeviceLog log;                      // the device's own alarm log
    std::vector<QStringList> alarmRows; // the panel's alarm list, top to bottom
};

// The Windows-1251 text that replaces a placeholder name; empty for a name that is no keyword.
std::string reportReplacement(std::string_view name, const ReportFacts& facts);

// The filled template (Windows-1251 in, Windows-1251 out).
std::string buildReport(std::string_view templ, const ReportFacts& facts);
