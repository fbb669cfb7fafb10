/*
 * Turns the argument list into a CommandLine in one left-to-right pass, and builds the help text.
 * Parsing stops at the first error, whose text is left in the result for the caller to test.
 * Options with a value go through two helpers that share the loop's index and move it when the
 * value is a separate argument.
 */
#include "command_line.h"

#include "paths.h"

namespace {

// Accepts "--name=value" and "--name value". In the second form i is left on the value, so the
// caller's loop increment steps past it; in the first form i does not move.
bool takeValue(const QStringList& args, int& i, const QString& name, QString* value, QString* error) {
    const QString& arg = args[i];
    // For "--home=/tmp" the name has 6 characters, so mid(7) yields "/tmp". Nothing after the '='
    // gives an empty value, not an error.
    if (arg.startsWith(name + QLatin1Char('='))) {
        *value = arg.mid(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) {
        *error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }
    *value = args[++i];
    return true;
}

// Writes *seconds only on success, so a rejected value leaves the caller's default in place.
bool takeSeconds(const QStringList& args, int& i, const QString& name, double* seconds, QString* error) {
    QString text;
    if (!takeValue(args, i, name, &text, error))
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v < 0) {
        *error = QStringLiteral("option %1 needs a number of seconds, not \"%2\"").arg(name, text);
        return false;
    }
    *seconds = v;
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList& args) {
    CommandLine cl;
    const auto is = [](const QString& arg, const char* name) {
        const QString n = QString::fromLatin1(name);
        // The '=' is part of the test so that a longer word such as "--homes" is not taken for
        // "--home".
        return arg == n || arg.startsWith(n + QLatin1Char('='));
    };
    for (int i = 0; i < args.size() && cl.error.isEmpty(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            cl.help = true;
        } else if (a == QLatin1String("--version")) {
            cl.version = true;
        } else if (a == QLatin1String("--connect")) {
            cl.connect = true;
        } else if (a == QLatin1String("--no-splash")) {
            cl.noSplash = true;
        } else if (is(a, "--home")) {
            takeValue(args, i, QStringLiteral("--home"), &cl.home, &cl.error);
        } else if (is(a, "--screenshot")) {
            takeValue(args, i, QStringLiteral("--screenshot"), &cl.screenshot, &cl.error);
        } else if (is(a, "--settle")) {
            takeSeconds(args, i, QStringLiteral("--settle"), &cl.settleSeconds, &cl.error);
        } else if (is(a, "--quit-after")) {
            // A local receives the number so that quitAfter stays unset unless a valid value, 0
            // included, was given.
            double s = 0;
            if (takeSeconds(args, i, QStringLiteral("--quit-after"), &s, &cl.error))
                cl.quitAfter = s;
        } else if (a == QLatin1String("-platform") || a == QLatin1String("-style") ||
                   a == QLatin1String("-display")) {
            // Without this step "offscreen" in "-platform offscreen" would be reported as an
            // unknown option.
            ++i; // Qt's own options with a value
        } else if (a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--"))) {
            // other single-dash options belong to Qt
        } else {
            cl.error = QStringLiteral("unknown option \"%1\"").arg(a);
        }
    }
    return cl;
}

QString commandLineHelp(const QString& programName) {
    // All three texts go in through one arg() call, so a "%2" inside a path is not taken for a
    // placeholder.
    return QStringLiteral(
               "Usage: %1 [options]\n"
               "Control panel for the VX-742 load-protection relay.\n\n"
               "  --home DIR           keep settings.ini and the default Database folder in DIR\n"
               "                       (also: environment variable VXPANEL_HOME; the option wins)\n"
               "  --connect            connect to the device at start, without changing the settings\n"
               "  --no-splash          skip the start-up picture\n"
               "  --screenshot FILE    after --settle seconds save the main window as a PNG and exit\n"
               "  --settle SECONDS     wait before the screenshot (default 3)\n"
               "  --quit-after SECONDS run, then shut down as the Exit button does (a live session\n"
               "                       ends without the question)\n"
               "  --version            print the version and exit\n"
               "  --help               print this text and exit\n\n"
               "Settings file: %2\n"
               "Database folder (default): %3\n"
               "Without a display, set QT_QPA_PLATFORM=offscreen.\n")
        .arg(programName, AppPaths::settingsFile(), AppPaths::defaultDatabaseFolder());
}
