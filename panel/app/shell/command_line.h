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
    bool noSplash = false;           // --no-splash
    bool help = false;               // --help
    bool version = false;            // --version
    QString error;                   // set when the arguments cannot be understood
};

// Arguments after the program name. Qt's own options (-platform, -style ...) are left to Qt.
CommandLine parseCommandLine(const QStringList& arguments);

QString commandLineHelp(const QString& programName);
