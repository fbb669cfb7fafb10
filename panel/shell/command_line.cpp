/*
 * Turns the argument list into a CommandLine and supplies the help text. Qt's single-dash options
 * are filtered out first, the rest goes through QCommandLineParser, and the values are then
 * checked one by one. Nothing here prints or exits: a problem is only reported in the error field,
 * which the caller has to look at before it uses the other fields.
 */
#include "shell/command_line.h"

#include "core/paths.h"

#include <QCommandLineParser>

namespace {

// Qt's own options are single-dash words (-platform NAME, -reverse ...) that QApplication takes later;
// what is left is this program's.
QStringList withoutQtOptions(const QStringList& args) {
    // These options take the next word as their value, so that word must be dropped too; otherwise
    // it would be reported as an unknown option. "-platform offscreen --connect" leaves just
    // "--connect".
    static const QStringList withValue = {QStringLiteral("-platform"), QStringLiteral("-style"),
                                          QStringLiteral("-display")};
    QStringList ours;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // "-h" is the one single-dash word kept, since it is this program's short form of --help.
        if (a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--")) &&
            a != QLatin1String("-h")) {
            // As the last argument such an option has no value; the index then moves past the end
            // and the loop simply stops.
            if (withValue.contains(a))
                ++i;
            continue;
        }
        ours << a;
    }
    return ours;
}

// The seconds of option `name`; false, with `error` set, when `text` is no number of seconds.
bool takeSeconds(const QString& name, const QString& text, double* seconds, QString* error) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Zero is accepted, while empty text and negative numbers are not: "--settle=-1" sets the
    // error and leaves *seconds as it was. Both placeholders are filled by one arg() call, so a
    // "%1" typed by the user stays plain text.
    if (!ok || v < 0) {
        *error = QStringLiteral("option %1 needs a number of seconds, not \"%2\"").arg(name, text);
        return false;
    }
    *seconds = v;
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList& args) {
    QCommandLineParser parser;
    // Help and version are ordinary options here because parse(), unlike process(), does not act
    // on them or end the program.
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption connect(QStringLiteral("connect"));
    const QCommandLineOption noSplash(QStringLiteral("no-splash"));
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption settle(QStringLiteral("settle"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption open(QStringLiteral("open"), QString(), QStringLiteral("WINDOW"));
    const QCommandLineOption traceWindows(QStringLiteral("trace-windows"));
    // The options carry no descriptions; commandLineHelp() holds the text, so a new option has to
    // be added there as well.
    parser.addOptions(
        {help, version, connect, noSplash, home, screenshot, settle, quitAfter, open, traceWindows});

    CommandLine cl;
    // The parser takes the first entry for the program name and skips it, and args does not
    // contain one, so a name is put in front.
    if (!parser.parse(QStringList{QStringLiteral("vxpanel")} + withoutQtOptions(args))) {
        // An empty list means another kind of failure, such as a missing value, for which the
        // parser's own message is used. On this return the other fields keep their defaults, even
        // when --help was also given.
        const QStringList unknown = parser.unknownOptionNames();
        cl.error = unknown.isEmpty() ? parser.errorText()
                                     : QStringLiteral("unknown option \"--%1\"").arg(unknown.first());
        return cl;
    }
    // The program takes no free-standing words, so a stray "connect" without its dashes is refused
    // rather than ignored.
    if (const QStringList words = parser.positionalArguments(); !words.isEmpty()) {
        cl.error = QStringLiteral("unknown option \"%1\"").arg(words.first());
        return cl;
    }
    cl.help = parser.isSet(help);
    cl.version = parser.isSet(version);
    cl.connect = parser.isSet(connect);
    cl.noSplash = parser.isSet(noSplash);
    // value() gives an empty string for an option that is absent and the last value for one that
    // is repeated.
    cl.home = parser.value(home);
    cl.screenshot = parser.value(screenshot);
    cl.traceWindows = parser.isSet(traceWindows);
    if (parser.isSet(open)) {
        cl.open = parser.value(open);
        // A wrong name stays in cl.open beside the error. The later checks still run, and if one
        // of them fails too, its message replaces this one.
        if (!kOpenableWindows.contains(cl.open))
            cl.error = QStringLiteral("option --open takes %1, not \"%2\"")
                           .arg(kOpenableWindows.join(QStringLiteral(", ")), cl.open);
    }
    // Without the option, or with a bad value, settleSeconds keeps its default of 3.
    if (parser.isSet(settle))
        takeSeconds(QStringLiteral("--settle"), parser.value(settle), &cl.settleSeconds, &cl.error);
    // quitAfter is set only when the option is present and valid, so "--quit-after 0" gives 0 and
    // stays distinct from no option at all.
    if (double s = 0; parser.isSet(quitAfter) &&
                      takeSeconds(QStringLiteral("--quit-after"), parser.value(quitAfter), &s, &cl.error))
        cl.quitAfter = s;
    return cl;
}

// The default of 3 seconds and the window names are written out in this text and must be kept in
// step with CommandLine::settleSeconds and kOpenableWindows. The two paths are fetched from
// AppPaths on each call.
QString commandLineHelp(const QString& programName) {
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
               "  --open WINDOW        after start (and after --connect) press the main window's button\n"
               "                       of WINDOW: settings, database, parameters or about\n"
               "  --trace-windows      print a line on standard error whenever a window is shown or\n"
               "                       hidden (scripts wait for it)\n"
               "  --version            print the version and exit\n"
               "  --help               print this text and exit\n\n"
               "SIGTERM, SIGINT and SIGHUP end the program as its Exit button does, with open windows\n"
               "and questions cancelled and a live session ended without the question.\n\n"
               "Settings file: %2\n"
               "Database folder (default): %3\n"
               "Without a display, set QT_QPA_PLATFORM=offscreen.\n")
        .arg(programName, AppPaths::settingsFile(), AppPaths::defaultDatabaseFolder());
}
