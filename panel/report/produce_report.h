#pragma once
// The alarm-log report command of the main window: asks for a file, reads the device's alarm log,
// writes the report in Windows-1251 and offers to open it.
#include "session/device_io.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

class CSettings;
class CSnapshot;
class QWidget;

enum class ReportOutcome {
    Cancelled,          // no file was chosen
    TemplateMissing,    // message 18
    TemplateUnreadable, // message 19
    FileFailed,         // message 20: the file could not be created or written
    Written,
};

// Steps that tests replace: the save dialog, opening the finished file, and the pause that lets the
// progress window be seen.
struct ReportOptions {
    std::function<QString(QWidget* owner)> choosePath;      // empty: the save-file dialog
    std::function<void(const QString& path)> openReport;    // empty: the desktop's default viewer
    std::function<QString(unsigned language)> templatePath; // empty: the built-in templates
    std::chrono::milliseconds progressPause{500};
};

// The save-file dialog of the report: "report.html" offered, ".html" added when no suffix is typed,
// overwriting confirmed. Empty when cancelled.
QString askReportPath(QWidget* owner);

// The whole command, with the rows of the main window's alarm list. Runs on the GUI thread; the device is
// read on a worker thread meanwhile.
ReportOutcome produceReport(QWidget* owner, CSettings& settings, CSnapshot& snapshot,
                            std::vector<QStringList> alarmRows, DeviceIo io,
                            const ReportOptions& options = {});
