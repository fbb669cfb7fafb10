/*
 * Turns the arguments after the program's name into a CtlOptions and holds the help text.
 * Parser::run() lets Qt split the command line by the kOptionNames table, takes the options in the
 * order given, then the command's words, and checks combinations last, because these depend on the
 * command and on all the options together. The steps share m_name and m_value, the option at hand,
 * and m_o, the result. The first error found is kept in m_o.error; a caller must look at it before
 * using the other fields, which may be only partly filled.
 */
#include "options.h"

#include "mqtt_discovery.h"
#include "mqtt_publisher.h"

#include <QCommandLineParser>
#include <QHash>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// Makes a command one bit of a mask, so that a set of commands is written as bit(Command::Watch) |
// bit(Command::Log) and tested with &. This holds while the enum's values stay below the number of
// bits in an unsigned.
unsigned bit(Command c) {
    return 1u << unsigned(c);
}

const QString kNoLink = QStringLiteral("no link given: use --tcp ADDR:PORT, --serial DEV or --settings FILE");

// Every option: its names (the long one first) and whether it takes a value. Qt's parser splits the
// command line; what the values mean and which command they belong to is checked here.
struct OptionName {
    // run() accepts any of these names but goes on with the first, so -v and --verbose both reach
    // takeOption() as "--verbose".
    QStringList names;
    bool takesValue;
};
// A new option needs an entry here and a branch in takeOption(). Without the entry Qt reports it
// as unknown; without the branch it is accepted and has no effect.
const OptionName kOptionNames[] = {
    {{"help", "h"}, false},
    {{"version"}, false},
    {{"verbose", "v"}, false},
    {{"yes", "y"}, false},
    {{"lang"}, true},
    {{"settings"}, true},
    {{"tcp"}, true},
    {{"serial"}, true},
    {{"rtu"}, false},
    {{"ascii"}, false},
    {{"baud"}, true},
    {{"parity"}, true},
    {{"stop"}, true},
    {{"unit"}, true},
    {{"timeout"}, true},
    {{"retries"}, true},
    {{"interval"}, true},
    {{"csv"}, false},
    {{"stats"}, false},
    {{"reads"}, true},
    {{"count"}, true},
    {{"firmware"}, true},
    {{"write"}, false},
    {{"period"}, true},
    {{"folder"}, true},
    {{"device"}, true},
    {{"as-part"}, false},
    {{"mqtt"}, true},
    {{"mqtt-user"}, true},
    {{"mqtt-password-file"}, true},
    {{"mqtt-ca"}, true},
    {{"seconds"}, true},
    {{"mqtt-discovery"}, false},
    {{"mqtt-discovery-prefix"}, true},
};

// An option's name as it is written on the command line.
QString written(const QString& name) {
    // The table holds bare names: "h" becomes "-h" and "help" becomes "--help".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString commandWord(Command c) {
    switch (c) {
    case Command::Info:
        return QStringLiteral("info");
    case Command::Watch:
        return QStringLiteral("watch");
    case Command::ParamsGet:
        return QStringLiteral("params get");
    case Command::ParamsSave:
        return QStringLiteral("params save");
    case Command::ParamsLoad:
        return QStringLiteral("params load");
    case Command::Log:
        return QStringLiteral("log");
    // The empty text does not reach a message: checkCombinations(), the caller, runs only after
    // takeCommand() has recognised a command.
    case Command::None:
        break;
    }
    return QString();
}

class Parser {
  public:
    explicit Parser(const QStringList& args) : m_args(args) {}

    CtlOptions run();

  private:
    void takeOption();
    std::optional<int> integer(int min, int max);
    std::optional<double> seconds(double min, double max);
    std::optional<int> choice(const QStringList& words, const std::vector<int>& values);
    void parseTcp();
    void parseDevice();
    void checkDevices();
    // Notes the option with the commands it belongs to. The verdict has to wait for
    // checkCombinations(), since the command's words are read after all the options.
    void scoped(unsigned commands) { m_scoped.emplace_back(m_name, commands); }
    // Keeps the first error and ignores later ones. Checks may therefore run on after a failure,
    // and their order decides which message the user sees.
    void fail(const QString& text) {
        if (m_o.error.isEmpty())
            m_o.error = text;
    }
    void takeCommand();
    void checkCombinations();

    // A reference, so the list must outlive the parser; parseOptions() uses the parser within a
    // single expression.
    const QStringList& m_args;
    QString m_name;  // option being taken, as written with its long name
    QString m_value; // its value, for an option that takes one
    CtlOptions m_o;
    QStringList m_words;
    std::vector<std::pair<QString, unsigned>> m_scoped; // option given, commands it belongs to
    bool m_tcpGiven = false, m_serialLineOption = false;
};

// Reads m_value as a number with both limits allowed. Text after the digits or a number too large
// for int makes toInt() fail, so "5x" is refused just as 248 is for a unit of 1 to 247. On failure
// the error is already recorded and the caller gets no value.
std::optional<int> Parser::integer(int min, int max) {
    const QString& text = m_value;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max) {
        fail(QStringLiteral("option %1 needs a whole number from %2 to %3, not \"%4\"")
                 .arg(m_name)
                 .arg(min)
                 .arg(max)
                 .arg(text));
        return std::nullopt;
    }
    return v;
}

std::optional<double> Parser::seconds(double min, double max) {
    const QString& text = m_value;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !(v >= min && v <= max)) {
        fail(QStringLiteral("option %1 needs a number of seconds from %2 to %3, not \"%4\"")
                 .arg(m_name)
                 .arg(min)
                 .arg(max)
                 .arg(text));
        return std::nullopt;
    }
    return v;
}

// The two lists run in parallel and must be equally long: for --parity, "even" is found at
// position 2 and gives values[2], which is 2. The match is exact, including upper and lower case.
std::optional<int> Parser::choice(const QStringList& words, const std::vector<int>& values) {
    const QString& text = m_value;
    const qsizetype at = words.indexOf(text);
    if (at < 0) {
        fail(QStringLiteral("option %1 takes %2, not \"%3\"").arg(m_name, words.join(u'|'), text));
        return std::nullopt;
    }
    return values[std::size_t(at)];
}

void Parser::parseTcp() {
    const QString& text = m_value;
    QString address;
    int port = 0;
    // Parsed into locals first, so a refused address leaves the link options untouched and
    // m_tcpGiven false.
    if (!parseTcpAddress(text, address, port)) {
        fail(QStringLiteral("option --tcp needs ADDR:PORT with a dotted IPv4 address, not \"%1\"").arg(text));
        return;
    }
    m_o.link.tcpAddress = address;
    m_o.link.tcpPort = port;
    m_tcpGiven = true;
}

void Parser::parseDevice() {
    scoped(bit(Command::Watch) | bit(Command::Log));
    DeviceOption device;
    // The text is kept as typed besides the parsed address, because workerArguments() passes it on
    // to the worker's own command line.
    device.text = m_value;
    // parseDeviceAddress() returns its complaint as text; an empty one means the address was
    // filled in.
    if (const QString error = parseDeviceAddress(device.text, device.address); !error.isEmpty()) {
        fail(error);
        return;
    }
    m_o.devices.push_back(device);
}

// Stores the one option in m_name and m_value. Options come in the order given, so where a branch
// simply assigns, the last of several wins; --device adds to a list instead.
void Parser::takeOption() {
    const auto is = [&](const char* n) { return m_name == QLatin1String(n); };
    LinkOptions& link = m_o.link;

    if (is("--help")) {
        m_o.help = true;
    } else if (is("--version")) {
        m_o.version = true;
    } else if (is("--verbose")) {
        m_o.verbose = true;
    } else if (is("--yes")) {
        m_o.yes = true;
    } else if (is("--lang")) {
        // The words map to 1 for English and 0 for Russian; a wrong word leaves the language as it
        // was and records the error.
        if (const auto v = choice({QStringLiteral("en"), QStringLiteral("ru")}, {1, 0}))
            m_o.english = *v == 1;
    } else if (is("--settings")) {
        link.settingsFile = m_value;
        // An empty file name is refused here because checkDevices() reads an empty settingsFile as
        // "option not given".
        if (link.settingsFile.isEmpty())
            fail(QStringLiteral("option --settings needs a file"));
    } else if (is("--tcp")) {
        parseTcp();
    } else if (is("--serial")) {
        if (m_value.isEmpty())
            fail(QStringLiteral("option --serial needs a device"));
        link.serialDevice = m_value;
    } else if (is("--rtu") || is("--ascii")) {
        const int mode = is("--ascii") ? 1 : 0;
        // Repeating the same framing is harmless; only the other one after it is refused,
        // whichever came first.
        if (link.framing && *link.framing != mode)
            fail(QStringLiteral("--rtu and --ascii exclude each other"));
        link.framing = mode;
        m_serialLineOption = true;
    } else if (is("--baud")) {
        // Stores the position in the list of speeds, not the speed: 9600 gives 0 and 19200 gives
        // 1.
        link.speedIndex = choice({QStringLiteral("9600"), QStringLiteral("19200")}, {0, 1});
        m_serialLineOption = true;
    } else if (is("--parity")) {
        link.parityIndex =
            choice({QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")}, {0, 1, 2});
        m_serialLineOption = true;
    } else if (is("--stop")) {
        link.stopIndex = choice({QStringLiteral("1"), QStringLiteral("2")}, {0, 2}); // index 1 is 1.5 bits
        m_serialLineOption = true;
    } else if (is("--unit")) {
        // 1 to 247 are the addresses Modbus gives to single devices; 0, its broadcast address, is
        // refused.
        link.unit = integer(1, 247);
    } else if (is("--timeout")) {
        link.timeoutMs = integer(1, 60000);
    } else if (is("--retries")) {
        // Unlike the neighbouring limits, 0 is accepted here.
        link.retries = integer(0, 100);
    } else if (is("--interval")) {
        scoped(bit(Command::Watch));
        if (const auto v = seconds(0.1, 86400))
            m_o.intervalSeconds = *v;
    } else if (is("--csv")) {
        scoped(bit(Command::Watch));
        m_o.csv = true;
    } else if (is("--stats")) {
        scoped(bit(Command::Watch));
        m_o.stats = true;
    } else if (is("--reads")) {
        scoped(bit(Command::Watch) | bit(Command::Log));
        if (const auto v = choice({QStringLiteral("blocks"), QStringLiteral("entries")}, {1, 0}))
            m_o.blockReads = *v == 1;
    } else if (is("--count")) {
        scoped(bit(Command::Watch));
        // The option's presence matters as well as its number: with it, runsUntilStopped() treats
        // the watch as a run with its own end and an ended worker is not started again.
        if (const auto v = integer(1, 1'000'000'000))
            m_o.count = *v;
    } else if (is("--firmware")) {
        scoped(bit(Command::ParamsGet));
        // Giving a version also lifts the need for a link, see checkCombinations().
        m_o.firmware = integer(10, 19);
    } else if (is("--write")) {
        scoped(bit(Command::ParamsLoad));
        m_o.write = true;
    } else if (is("--period")) {
        scoped(bit(Command::Log));
        m_o.periodSeconds = integer(1, 86400);
    } else if (is("--folder")) {
        scoped(bit(Command::Log));
        m_o.folder = m_value;
        if (m_o.folder.isEmpty())
            fail(QStringLiteral("option --folder needs a folder"));
    } else if (is("--device")) {
        parseDevice();
    } else if (is("--as-part")) {
        // Added by workerArguments() to the command line of each worker. It is not tied to a
        // command here; checkDevices() limits which devices it may come with.
        m_o.asPart = true;
    } else if (is("--mqtt")) {
        scoped(bit(Command::Watch) | bit(Command::Log));
        m_o.mqttUrl = m_value;
        // Parsed only to refuse a bad URL at once; the text is what is stored, and the parsed
        // result is dropped.
        if (!MqttUrl::parse(m_o.mqttUrl))
            fail(QStringLiteral("option --mqtt needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not \"%1\"")
                     .arg(m_o.mqttUrl));
    } else if (is("--mqtt-user")) {
        scoped(bit(Command::Watch) | bit(Command::Log));
        m_o.mqttUser = m_value;
    } else if (is("--mqtt-password-file")) {
        scoped(bit(Command::Watch) | bit(Command::Log));
        m_o.mqttPasswordFile = m_value;
    } else if (is("--mqtt-ca")) {
        scoped(bit(Command::Watch) | bit(Command::Log));
        m_o.mqttCaFile = m_value;
    } else if (is("--mqtt-discovery")) {
        scoped(bit(Command::Watch) | bit(Command::Log));
        m_o.mqttDiscovery = true;
    } else if (is("--mqtt-discovery-prefix")) {
        scoped(bit(Command::Watch) | bit(Command::Log));
        m_o.mqttDiscoveryPrefix = m_value;
        if (!MqttDiscovery::validPrefix(m_value))
            fail(
                QStringLiteral("option --mqtt-discovery-prefix needs topic levels without + or #, not \"%1\"")
                    .arg(m_value));
    } else if (is("--seconds")) {
        scoped(bit(Command::Log));
        // Like --count for a watch, this gives a log run its own end, so ended workers are not
        // started again.
        m_o.runSeconds = seconds(0.001, 1e9);
    }
}

void Parser::takeCommand() {
    // value() gives an empty string for a word that is not there, so the absence of a command and
    // of its arguments can be tested without checking the list's size.
    const QString first = m_words.value(0);
    // The number of words the command takes; whatever follows them is refused at the end.
    qsizetype used = 1;
    if (first == QLatin1String("info")) {
        m_o.command = Command::Info;
    } else if (first == QLatin1String("watch")) {
        m_o.command = Command::Watch;
    } else if (first == QLatin1String("log")) {
        m_o.command = Command::Log;
    } else if (first == QLatin1String("params")) {
        const QString sub = m_words.value(1);
        used = 2;
        if (sub == QLatin1String("get")) {
            m_o.command = Command::ParamsGet;
        } else if (sub == QLatin1String("save") || sub == QLatin1String("load")) {
            m_o.command = sub == QLatin1String("save") ? Command::ParamsSave : Command::ParamsLoad;
            m_o.file = m_words.value(2);
            // Set even when FILE was not given: "params save" has 2 words, 2 > 3 is false, and the
            // check below does not read past the list.
            used = 3;
            if (m_o.file.isEmpty())
                fail(QStringLiteral("params %1 needs a FILE").arg(sub));
        } else {
            fail(sub.isEmpty() ? QStringLiteral("params needs get, save FILE or load FILE")
                               : QStringLiteral("unknown params command \"%1\"").arg(sub));
        }
    } else if (first.isEmpty()) {
        fail(QStringLiteral("no command given; run vxctl --help"));
    } else {
        fail(QStringLiteral("unknown command \"%1\"; run vxctl --help").arg(first));
    }
    // For "params save a b", used is 3 and the word at index 3, "b", is named. After an unknown
    // command this second error is ignored, since fail() keeps the first.
    if (m_words.size() > used)
        fail(QStringLiteral("unexpected argument \"%1\"").arg(m_words[used]));
}

// Runs once the command is known and free of errors. Checks come in order of precedence, because
// only the first failure is shown: the kind of link, the options' commands, the devices, and last
// whether there is a link at all.
void Parser::checkCombinations() {
    const LinkOptions& link = m_o.link;
    if (m_tcpGiven && link.serialDevice)
        fail(QStringLiteral("--tcp and --serial exclude each other"));
    // With devices given, the question is left to checkDevices(), which looks at whether one of
    // them is serial.
    if (m_tcpGiven && m_serialLineOption && m_o.devices.empty())
        fail(QStringLiteral("--rtu, --ascii, --baud, --parity and --stop belong to a serial link"));
    for (const auto& [option, commands] : m_scoped) {
        // "log --csv" ends here: --csv was noted for watch alone, so the mask has no bit in common
        // with log.
        if (!(commands & bit(m_o.command)))
            fail(QStringLiteral("option %1 does not apply to '%2'").arg(option, commandWord(m_o.command)));
    }
    checkDevices();
    // Listing the catalogue of a chosen firmware version needs no device.
    const bool offline = m_o.command == Command::ParamsGet && m_o.firmware;
    if (!offline && !link.anyLink() && m_o.devices.empty())
        fail(kNoLink);
}

void Parser::checkDevices() {
    const LinkOptions& link = m_o.link;
    // Emptiness stands for "not given", so an option with an empty value does not count here.
    const bool mqttDetail =
        !m_o.mqttUser.isEmpty() || !m_o.mqttPasswordFile.isEmpty() || !m_o.mqttCaFile.isEmpty();
    if (mqttDetail && m_o.mqttUrl.isEmpty())
        fail(QStringLiteral("--mqtt-user, --mqtt-password-file and --mqtt-ca belong to --mqtt"));
    if (!m_o.mqttUrl.isEmpty() && m_o.devices.empty())
        fail(QStringLiteral("--mqtt publishes under each device's label: name the devices with --device"));
    if (m_o.mqttDiscovery && m_o.mqttUrl.isEmpty())
        fail(QStringLiteral("--mqtt-discovery belongs to --mqtt"));
    // The prefix stays empty unless the option set it, which is how its use without
    // --mqtt-discovery is noticed.
    if (!m_o.mqttDiscoveryPrefix.isEmpty() && !m_o.mqttDiscovery)
        fail(QStringLiteral("--mqtt-discovery-prefix belongs to --mqtt-discovery"));
    if (m_o.mqttDiscovery) {
        // Labels that differ only in '.' and '_' would share their configs.
        std::map<QString, QString> nodes;
        for (const DeviceOption& d : m_o.devices) {
            // A unit left out counts as 1, here and in the check of links below. emplace() does
            // not overwrite, so on a clash `at` still holds the earlier device's label and both
            // can be named.
            const auto [at, added] = nodes.emplace(
                MqttDiscovery::nodeId(d.address.label, d.address.unit.value_or(1)), d.address.label);
            // The same label given twice is passed over here; the check of labels below has a
            // plainer message for it.
            if (!added && at->second != d.address.label)
                fail(QStringLiteral("devices \"%1\" and \"%2\" would have the same Home Assistant id %3")
                         .arg(at->second, d.address.label, at->first));
        }
    }
    // From here on the rules concern --device. The MQTT checks above must come before this return,
    // because they also have to catch --mqtt without a device.
    if (m_o.devices.empty())
        return;
    // The other link options, such as --baud, --timeout and --retries, remain allowed:
    // workerArguments() copies them to every worker, so they hold for all devices.
    if (link.tcpAddress || link.serialDevice || link.unit || !link.settingsFile.isEmpty())
        fail(QStringLiteral(
            "--device gives the link and unit: leave out --tcp, --serial, --unit and --settings"));
    std::set<QString> labels, serialLines;
    std::set<std::pair<QString, int>> units;
    for (const DeviceOption& d : m_o.devices) {
        // The label names the device's topics, its log folder and its lines of output, so two
        // devices sharing one would be mixed up.
        if (!labels.insert(d.address.label).second)
            fail(QStringLiteral("device label \"%1\" is given twice").arg(d.address.label));
        // With a missing unit read as 1, LABEL,serial=DEV and OTHER,serial=DEV,unit=1 are the same
        // device and are refused; different units on one line pass.
        if (!units.emplace(d.address.linkKey(), d.address.unit.value_or(1)).second)
            fail(QStringLiteral("device \"%1\": another device has the same link and unit")
                     .arg(d.address.label));
        // Uses the same key by which workerGroups() puts units together, so the set's size is the
        // number of distinct serial lines.
        if (d.address.serialDevice)
            serialLines.insert(d.address.linkKey());
    }
    // One serial device is enough: in a mix with TCP devices the serial options are accepted.
    if (m_serialLineOption && serialLines.empty())
        fail(QStringLiteral("--rtu, --ascii, --baud, --parity and --stop belong to a serial link"));
    // A worker runs one device, or the units of one serial line.
    const bool oneLine = serialLines.size() == 1 &&
                         std::all_of(m_o.devices.begin(), m_o.devices.end(),
                                     [](const auto& d) { return d.address.serialDevice.has_value(); });
    // Two units of one line pass. Two lines, or a line together with a TCP device, do not; a
    // single device passes whatever its link.
    if (m_o.asPart && m_o.devices.size() > 1 && !oneLine)
        fail(QStringLiteral("--as-part runs the devices of one serial line"));
}

CtlOptions Parser::run() {
    QCommandLineParser parser;
    // A non-empty value name is what tells Qt that an option takes a value. The descriptions stay
    // empty because helpText() is written by hand.
    for (const OptionName& option : kOptionNames)
        parser.addOption(QCommandLineOption(option.names, QString(),
                                            option.takesValue ? QStringLiteral("value") : QString()));
    // Qt takes the first entry for the program's name, and m_args comes without one. parse() only
    // reports failure, whereas process() would print and end the program itself.
    if (!parser.parse(QStringList{QStringLiteral("vxctl")} + m_args)) {
        const QStringList unknown = parser.unknownOptionNames();
        // Qt gives unknown names without their dashes, so written() puts them back. Other
        // failures, such as an option without its value, have no unknown name and keep Qt's own
        // text.
        fail(unknown.isEmpty()
                 ? parser.errorText()
                 : QStringLiteral("unknown option \"%1\"; run vxctl --help").arg(written(unknown.first())));
        return m_o;
    }
    // The options in the order given, each with its own value.
    QHash<QString, qsizetype> taken;
    // optionNames() lists an option once for each time it was given, under the name used.
    for (const QString& given : parser.optionNames()) {
        // The search does not come up empty, because the parser knows only names from this table;
        // that is why the result is used without a check.
        const auto option = std::find_if(std::begin(kOptionNames), std::end(kOptionNames),
                                         [&](const OptionName& o) { return o.names.contains(given); });
        m_name = written(option->names.first());
        // Counts how often this option has come up, under its long name because values() collects
        // the values given under any of its names. With "--device A --device B" the first round
        // has occurrence 0 and takes A, the second has 1 and takes B.
        const qsizetype occurrence = taken[m_name]++;
        m_value = option->takesValue ? parser.values(given).value(occurrence) : QString();
        takeOption();
        // Stops at the first bad option, so takeOption() may leave a failed value half stored.
        if (!m_o.error.isEmpty())
            return m_o;
    }
    m_words = parser.positionalArguments();
    // Help and version need neither command nor link, so the remaining checks are skipped. A bad
    // option has already ended the run by now, even beside --help.
    if (m_o.help || m_o.version)
        return m_o;
    takeCommand();
    if (m_o.error.isEmpty())
        checkCombinations();
    return m_o;
}

} // namespace

// Each call works on a fresh parser, so nothing carries over from one command line to the next.
CtlOptions parseOptions(const QStringList& arguments) {
    return Parser(arguments).run();
}

// Limits and defaults are repeated here by hand, such as 1-247 for --unit and 10-19 for
// --firmware. A change in takeOption() or the option table has to be made here too.
QString helpText() {
    return QStringLiteral(
        "Usage: vxctl COMMAND [options]\n"
        "Command-line companion of vxpanel for the VX-742 relay: identify it, watch its measurements,\n"
        "read, save and write its setting parameters, and log its measurements into the daily database\n"
        "files, without a display.\n"
        "\n"
        "Commands:\n"
        "  info                      identify the device and print its type and firmware version\n"
        "  watch [--interval S] [--csv] [--count N] [--stats]\n"
        "                            connect, read every measurement once every S seconds (1) and print\n"
        "                            each reading: a table, or CSV with a header line (ISO local time\n"
        "                            with its UTC offset first, then the link: ok, failing or not\n"
        "                            connected); a value not read in that reading is an empty field (in\n"
        "                            the table \"not read\"); until Ctrl-C or N rows. --stats: the link's\n"
        "                            counts (requests, answers, time-outs, checksum errors, exceptions,\n"
        "                            wrong unit, other, reopened, response times) on standard error every\n"
        "                            minute and at the end\n"
        "  params get [--firmware N] read every parameter and print register, name and value; with\n"
        "                            --firmware N list the catalogue of version N (10-19) with its factory\n"
        "                            values, without a device\n"
        "  params save FILE          read every parameter and write them to the parameter file FILE\n"
        "                            (\".vx742\" added when FILE has no extension)\n"
        "  params load FILE [--write]\n"
        "                            compare FILE with the device and print what would change; with --write\n"
        "                            write the changed parameters. A file holding a value outside its range\n"
        "                            is refused as a whole: nothing is written (exit code 3); a FILE that\n"
        "                            cannot be read or holds no parameters ends it at once (exit code 1)\n"
        "  log [--period S] [--folder DIR] [--seconds N]\n"
        "                            read the device and append one row every S seconds (1) to the day's\n"
        "                            database file VX742_db(DDMMYYYY).mdb in DIR (default: the panel's\n"
        "                            Database folder)\n"
        "                            until SIGINT/SIGTERM or N seconds, then the closing EVENT_STOP row\n"
        "                            (exit code 1 when any row could not be written)\n"
        "\n"
        "Several devices, live values (watch and log):\n"
        "  --device LABEL,tcp=ADDR:PORT[,unit=N] | LABEL,serial=DEV[,unit=N]\n"
        "                            a device, instead of the link options; repeat it for several devices.\n"
        "                            Each runs on its own, logs into DIR/LABEL and prints its LABEL first.\n"
        "                            Without --count or --seconds, a device's worker that ends is started\n"
        "                            again after 1 s, doubling to 30 s (a bad setup: not again)\n"
        "  --mqtt URL                publish to a broker: mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS);\n"
        "                            vx742/LABEL/state after every reading (JSON, retained; a value not\n"
        "                            read is null), vx742/LABEL/alarms/active (retained), vx742/LABEL/\n"
        "                            alarms as they rise and clear, vx742/LABEL/status online|offline\n"
        "                            (retained), vx742/LABEL/link every 10 s (the link's counts since the\n"
        "                            start and over the last minute, retained). A broker that refuses the\n"
        "                            login or fails TLS to the end makes the exit code 1\n"
        "  --mqtt-user NAME          log in as NAME; the password comes from --mqtt-password-file FILE or\n"
        "                            the environment variable VXCTL_MQTT_PASSWORD\n"
        "  --mqtt-ca FILE            mqtts: the certificate authority to trust (default: the system's)\n"
        "  --mqtt-discovery          also publish Home Assistant discovery configs (retained): each\n"
        "                            device with a sensor per measurement and binary sensors for its\n"
        "                            lamps and alarms, named in the --lang language\n"
        "  --mqtt-discovery-prefix P the discovery topics' prefix (homeassistant)\n"
        "\n"
        "Link (as in the panel's settings; options override --settings):\n"
        "  --settings FILE           take the link settings from a settings.ini\n"
        "  --tcp ADDR:PORT           Modbus TCP to a dotted IPv4 address\n"
        "  --serial DEV              serial port (/dev/ttyUSB0, ttyUSB0 or COM1 for /dev/ttyS0)\n"
        "  --rtu | --ascii           serial framing (RTU)\n"
        "  --baud 9600|19200         serial speed (9600)\n"
        "  --parity none|odd|even    serial parity (none)\n"
        "  --stop 1|2                serial stop bits (2)\n"
        "  --unit N                  device unit address, 1-247 (1)\n"
        "  --timeout MS              response time-out in milliseconds (100)\n"
        "  --retries N               requests per register before a failure counts (3)\n"
        "  --reads blocks|entries    watch and log: read neighbouring registers in one request, and\n"
        "                            those of a range the device refuses one by one (blocks); or each\n"
        "                            value with a request of its own, as the panel does (entries)\n"
        "\n"
        "Other options:\n"
        "  --lang en|ru              language of the device's texts and messages (en)\n"
        "  -v, --verbose             report the connection steps on standard error\n"
        "  -y, --yes                 answer yes to confirmation questions\n"
        "  -h, --help                this text\n"
        "  --version                 the program's version\n"
        "\n"
        "Results go to standard output, messages to standard error.\n"
        "Exit codes: 0 success; 1 link, device, file or database failure; 2 usage error;\n"
        "            3 values refused (parameter file out of range, nothing written).\n");
}
