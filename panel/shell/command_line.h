#pragma once
// The program's command-line options for scripted and headless use.
#include <QString>
#include <QStringList>
#include <optional>

struct CommandLine {
    QString home;               // --home DIR: settings.ini and the default Database folder
    bool connect = false;       // --connect: connect at start, settings unchanged
    QString screenshot;         // --screenshot FILE: render the window to a PNG after settling, then exit
    double settleSeconds = 3.0; // --settle SECONDS
    std::optional<double> quitAfter; // --quit-after SECONDS: then shut down as the Exit button does
    QString open;                    // --open WINDOW: press that button of the main window after start
    bool traceWindows = false;       // --trace-windows: a line on stderr per window shown or hidden
    bool noSplash = false;           // --no-splash
    bool help = false;               // --help
    bool version = false;            // --version
    QString error;                   // set when the arguments cannot be understood
};

// Arguments after the program name. Qt's own options (-platform, -style ...) are left to Qt.
CommandLine parseCommandLine(const QStringList& arguments);

// The windows that --open names, each the main-window button of that name + "Button".
inline const QStringList kOpenableWindows = {QStringLiteral("settings"), QStringLiteral("database"),
                                             QStringLiteral("parameters"), QStringLiteral("about")};

QString commandLineHelp(const QString& programName);
