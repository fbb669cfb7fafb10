#include "report/report_content.h"

#include "report/cp1251.h"
#include "report/report_rows.h"
#include "report/template_fill.h"

std::string reportReplacement(std::string_view name, const ReportFacts& facts) {
    const QDate today = facts.now.date();
    switch (reportKeyword(name)) {
    case ReportKeyword::CurrentDate:
        return toCp1251(QString::asprintf("%d.%d.%d", today.day(), today.month(), today.year()));
    case ReportKeyword::CurrentTime:
        return toCp1251(facts.now.time().toString(QStringLiteral("HH:mm:ss")));
    case ReportKeyword::DeviceName:
        return toCp1251(QString::asprintf("\"VX-742\" : ID_%d", int(facts.deviceType)));
    case ReportKeyword::DeviceFirmware:
        return toCp1251(QString::number(facts.firmware));
    case ReportKeyword::DeviceLan:
        return toCp1251(QString::number(facts.unitAddress));
    case ReportKeyword::DeviceTime:
        return toCp1251(switchOnTimeText(facts.log.minutesOn, facts.now));
    case ReportKeyword::EventTableDevice:
        return deviceRowsHtml(facts.log, facts.now);
    case ReportKeyword::EventTableData:
        return panelRowsHtml(facts.alarmRows);
    case ReportKeyword::None:
        break;
    }
    return {};
}

std::string buildReport(std::string_view templ, const ReportFacts& facts) {
    return fillTemplate(templ, [&facts](std::string_view name) { return reportReplacement(name, facts); });
}
