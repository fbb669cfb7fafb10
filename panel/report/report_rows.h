#pragma once
// The rows of the report's two alarm tables and the texts in them.
#include "report/device_log.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

struct ReportRow {
    QString name;
    QString time;
    QString value;
    QString code;
};

// "HH:MM:SS" of a moment given as seconds from today's local midnight. A moment on another day also
// shows its date, "D.M.YYYY HH:MM:SS", because the bare time of day would point into today.
QString dayTimeText(qint64 secondsFromMidnight, const QDate& today);

// When the device was switched on.
QString switchOnTimeText(std::uint32_t minutesOn, const QDateTime& now);

// The row of one log slot; nothing for an empty slot.
std::optional<ReportRow> deviceLogRow(const DeviceLogEntry& entry, std::uint32_t minutesOn,
                                      const QDateTime& now);

// A row of the panel's alarm list (its column texts: bit, name, code, value, time).
ReportRow panelAlarmRow(const QStringList& columns);

// One table row in the report's markup, already in Windows-1251.
std::string reportRowHtml(int number, const ReportRow& row);

// The rows that follow each table's header row, numbered from 1.
std::string deviceRowsHtml(const DeviceLog& log, const QDateTime& now);
std::string panelRowsHtml(const std::vector<QStringList>& alarmListRows);
