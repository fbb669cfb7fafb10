#pragma once
// The About window's "System Info": a system-information program of the desktop when one is
// installed, otherwise a short list of facts the program finds out itself.
#include <QString>
#include <QStringList>

class CSettings;
class QWidget;

// Programs tried in this order; the first found in PATH is started.
QStringList systemInfoTools();
// Full path of the first installed tool; empty when none is.
QString findSystemInfoTool();

// "Name: value" lines: system, kernel, Qt, processors, memory, settings file and database folder.
QStringList systemFacts(const CSettings& settings);

// Starts the tool, or shows the facts in a small window when there is none (or it fails to start).
void showSystemInfo(QWidget* owner, const CSettings& settings);
