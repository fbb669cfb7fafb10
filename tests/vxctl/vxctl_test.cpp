// The built vxctl program run against the bundled simulator, as a script or a service would run it.
#include "counting_proxy.h"
#include "session/poll_table.h"
#include "sim_process.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace {

using vxtest::SimOptions;
using vxtest::SimProcess;

// exitCode starts at -1, a value vxctl() also uses for a process that died on a signal, so such a
// run matches none of the codes the tests expect (0 to 3).
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The result is appended to a command's own words. Taking a bare port lets a test point vxctl at a
// CountingProxy, or at a port where nothing listens, instead of straight at the simulator.
QStringList tcpLink(int port) {
    return {"--tcp", QStringLiteral("127.0.0.1:%1").arg(port)};
}
QStringList tcpLink(const SimProcess& sim) {
    return tcpLink(sim.tcpPort());
}

// The identification request, then whole passes over the poll table (a firmware-14 device answers all),
// in blocks: 90-138, 150-187, 201-202 and 240-242.
constexpr std::uint64_t kIdentifyRequests = 1;
constexpr std::uint64_t kPassRequests = 4;

// Returns void because ASSERT_TRUE needs a function that can return without a value. A failed
// assertion leaves only this helper: the caller carries on with a process that is not running, and
// its own waitForFinished() then fails as well.
void startVxctl(QProcess& p, const QStringList& args, const QProcessEnvironment& env) {
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VXCTL_PATH), args);
    ASSERT_TRUE(p.waitForStarted(10'000));
}

// Runs the program to its end and collects everything it printed. Running past 30 seconds is
// recorded as a failure here with the arguments, so callers check only the outcome. QProcess
// buffers both streams while it waits, so a long output does not block the child on a full pipe.
Outcome vxctl(const QStringList& args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    startVxctl(p, args, env);
    EXPECT_TRUE(p.waitForFinished(30'000)) << args.join(' ').toStdString();
    Outcome r;
    // exitCode() means something only after a normal exit, so a crash is turned into -1 and cannot
    // pass for a success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::string describe(const Outcome& r) {
    // The two texts go in through one arg() call, which fills %2 and %3 in a single pass. With
    // chained calls, a "%3" inside the captured stdout would itself be replaced.
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(r.exitCode)
        .arg(r.out, r.err)
        .toStdString();
}

// The sqlite3 tool, as anyone else reading the day's file would.
QStringList sqlite(const QString& file, const QString& query) {
    // A missing tool is reported as if it were a result row, so the comparison that fails shows
    // the reason. The text also converts to 0 as a number, so the row count polled in the SIGTERM
    // test stays at zero.
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    if (tool.isEmpty())
        return {"sqlite3 tool missing: scripts/install-deps.sh installs it"};
    QProcess p;
    // File and query are passed as separate arguments with no shell between, so the parentheses in
    // the database name need no quoting.
    p.start(tool, {file, query});
    p.waitForFinished(20'000);
    // Only stdout is read, so a query that fails, for example because the table does not exist
    // yet, gives an empty list. Blank lines are dropped too: a row whose single column is empty
    // disappears unless the query wraps it in quote(), which prints it as ''.
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// True when `path` now holds exactly `bytes`.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Gives a path only when exactly one database is there. None and several both give an empty
// string, which the callers treat as a failure or as "not yet".
QString onlyDatabaseFile(const QString& folder) {
    const QStringList files = QDir(folder).entryList({"VX742_db(*).mdb"}, QDir::Files);
    return files.size() == 1 ? QDir(folder).filePath(files.front()) : QString();
}

// --- info -------------------------------------------------------------------------------------------

class InfoOverEachLink : public ::testing::TestWithParam<SimOptions::Link> {};

TEST_P(InfoOverEachLink, PrintsTypeAndFirmware) {
    SimOptions opts;
    opts.link = GetParam();
    // Differs from the 14 that a simulator with default options reports, so the 17 in the output
    // must have come from this device.
    opts.firmware = 17;
    SimProcess sim(opts);
    QStringList link;
    if (opts.link == SimOptions::Link::Tcp)
        link = tcpLink(sim);
    else
        link = {"--serial", QString::fromStdString(sim.serialPath()),
                opts.link == SimOptions::Link::SerialAscii ? "--ascii" : "--rtu"};
    const Outcome r = vxctl(QStringList{"info"} + link);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.out, "device type: 5\nfirmware version: 17\n");
}

INSTANTIATE_TEST_SUITE_P(Links, InfoOverEachLink,
                         ::testing::Values(SimOptions::Link::Tcp, SimOptions::Link::SerialRtu,
                                           SimOptions::Link::SerialAscii),
                         [](const auto& info) { return vxtest::linkLabel(info.param); });

TEST(Info, AcceptsOnlyTypeFiveWithFirmwareTenToNineteen) {
    // 10 and 19 are the accepted ends, 9 and 20 the first values outside them. The last case pairs
    // an acceptable firmware with type 4, so only the type can cause the refusal.
    const struct {
        int type, firmware, exitCode;
    } cases[] = {{5, 10, 0}, {5, 19, 0}, {5, 20, 1}, {5, 9, 1}, {4, 14, 1}};
    for (const auto& c : cases) {
        SimOptions opts;
        opts.type = c.type;
        opts.firmware = c.firmware;
        SimProcess sim(opts);
        const Outcome r = vxctl(QStringList{"info", "--retries", "1"} + tcpLink(sim));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.type << "/" << c.firmware << "\n" << describe(r);
        // A refused device must leave stdout empty, so a script reading it never takes a partial
        // answer for a result.
        if (c.exitCode != 0) {
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(r.err.contains("Error identification device. Connection impossible.")) << describe(r);
        }
    }
}

TEST(Info, NoDeviceOnTheLinkIsALinkFailure) {
    QStringList args{"info", "--serial", "/dev/vxctl-test-no-such-port"};
    const Outcome r = vxctl(args);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.err.contains("Error open COM port.")) << describe(r);
}

// --- command line -----------------------------------------------------------------------------------

TEST(CommandLine, UsageErrorsExitWithTwoBeforeAnyLinkIsOpened) {
    const QStringList cases[] = {
        {},
        {"frobnicate", "--tcp", "127.0.0.1:502"},
        {"info"}, // no link
        {"info", "--tcp", "localhost:502"},
        {"info", "--tcp", "127.0.0.1:502", "--serial", "/dev/ttyS0"},
        {"info", "--tcp", "127.0.0.1:502", "--ascii"},
        {"info", "--csv", "--tcp", "127.0.0.1:502"},
        {"watch", "--interval", "0", "--tcp", "127.0.0.1:502"},
        {"watch", "--reads", "all", "--tcp", "127.0.0.1:502"},
        {"info", "--reads", "entries", "--tcp", "127.0.0.1:502"},
        {"params", "load", "--tcp", "127.0.0.1:502"},
        {"params", "get", "--firmware", "20"},
        {"info", "--unit", "0", "--tcp", "127.0.0.1:502"},
        {"info", "--device", "a,tcp=127.0.0.1:502"},
        {"log", "--device", "a/b,tcp=127.0.0.1:502"},
        {"log", "--device", "..,tcp=127.0.0.1:502"},
        {"log", "--device", "a,tcp=localhost:502"},
        {"log", "--device", "a,unit=3"},
        {"log", "--device", "a,tcp=127.0.0.1:502,unit=0"},
        {"log", "--device", "a,tcp=127.0.0.1:502", "--device", "a,tcp=127.0.0.1:503"},
        {"log", "--device", "a,serial=/dev/ttyS0", "--device", "b,serial=/dev/ttyS0,unit=1"},
        {"log", "--device", "a,tcp=127.0.0.1:502", "--tcp", "127.0.0.1:503"},
        {"log", "--mqtt", "mqtt://127.0.0.1", "--tcp", "127.0.0.1:502"},
        {"log", "--mqtt", "http://127.0.0.1", "--device", "a,tcp=127.0.0.1:502"},
        {"log", "--mqtt", "mqtt://127.0.0.1/topic", "--device", "a,tcp=127.0.0.1:502"},
        {"log", "--mqtt-user", "me", "--device", "a,tcp=127.0.0.1:502"},
        {"info", "--tcp"},                                     // no value
        {"info", "--csv=yes", "--tcp", "127.0.0.1:502"},       // a value for a switch
        {"info", "--frobnicate", "--tcp", "127.0.0.1:502"},    // no such option
        {"info", "--tcp", "127.0.0.1:502", "--", "--verbose"}, // after "--" only words
        {"info", "--tcp", "127.0.0.1:502", "-"},
    };
    for (const QStringList& args : cases) {
        const Outcome r = vxctl(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << "\n" << describe(r);
        EXPECT_FALSE(r.err.isEmpty()) << args.join(' ').toStdString();
    }
    const Outcome help = vxctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"info", "watch", "params get", "params save", "params load", "log", "--retries",
                             "--reads", "Exit codes"})
        EXPECT_TRUE(help.out.contains(word)) << word;
}

// The panel's settings.ini supplies the link; reading it must leave the panel's autostart entry alone.
TEST(CommandLine, SettingsFileGivesTheLinkAndIsOnlyRead) {
    SimProcess sim;
    QTemporaryDir home;
    const QString ini = home.filePath("settings.ini");
    ASSERT_TRUE(writeFile(
        ini,
        QStringLiteral("[SETTINGS]\ncom_name=Modbus TCP\ntcp_adr=127.0.0.1\ntcp_port=%1\nwin_autorun=1\n")
            .arg(sim.tcpPort())
            .toUtf8()));
    const QByteArray before = [&] {
        QFile f(ini);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    const Outcome r = vxctl({"info", "--settings", ini}, env);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_FALSE(QDir(home.filePath("config/autostart")).exists());
    QFile after(ini);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// --- watch ------------------------------------------------------------------------------------------

TEST(Watch, CsvGivesAHeaderAndTheRequestedRowsOfLiveValues) {
    SimProcess sim;
    sim.set(150, 0);  // no external current transformer: currents as read
    sim.set(100, 57); // I_A, tenths of an ampere
    // A zone away from UTC, by rule (no zone files needed): times carry their offset.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "XST-5:30");
    const Outcome r =
        vxctl(QStringList{"watch", "--csv", "--count", "2", "--interval", "0.2"} + tcpLink(sim), env);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << describe(r);
    const QStringList header = lines[0].split(',');
    ASSERT_EQ(header.value(0), "time");
    ASSERT_EQ(header.value(1), "link");
    EXPECT_EQ(header.size(), 41);
    for (int row = 1; row <= 2; ++row) {
        const QStringList cells = lines[row].split(',');
        ASSERT_EQ(cells.size(), header.size()) << lines[row].toStdString();
        const auto cell = [&](const char* name) { return cells[header.indexOf(name)]; };
        const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODate);
        EXPECT_TRUE(time.isValid()) << cells[0].toStdString();
        // The offset from UTC is written, so the time means one instant wherever it is read.
        EXPECT_TRUE(cells[0].endsWith("+05:30")) << cells[0].toStdString();
        EXPECT_LT(std::abs(time.secsTo(QDateTime::currentDateTime())), 600) << cells[0].toStdString();
        EXPECT_EQ(cell("link"), "ok");
        EXPECT_EQ(cell("phacur"), "5.7");
        EXPECT_EQ(cell("device_version"), "14");
        EXPECT_GT(cell("lnavol").toInt(), 300); // a live three-phase line voltage
        EXPECT_LT(cell("lnavol").toInt(), 500);
        EXPECT_NEAR(cell("freq").toDouble(), 50.0, 1.0);
    }
}

// --stats: at the end the line on standard error tells what each request brought back since the start.
TEST(Watch, StatsLineAtTheEndCountsTheExceptionAnswersOfAFaultAndAddsUp) {
    SimProcess sim;
    QProcess p;
    startVxctl(p, QStringList{"watch", "--csv", "--interval", "0.2", "--stats"} + tcpLink(sim),
               QProcessEnvironment::systemEnvironment());
    QString out;
    const auto rowsSeen = [&] {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out.count('\n');
    };
    ASSERT_TRUE(vxtest::waitUntil([&] { return rowsSeen() >= 1 + 3; }, std::chrono::seconds(30))); // header
    ASSERT_EQ(sim.command("fault exception 2"), "ok");
    const auto rowsBefore = rowsSeen();
    ASSERT_TRUE(vxtest::waitUntil([&] { return rowsSeen() >= rowsBefore + 3; }, std::chrono::seconds(30)));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30'000));
    const QString err = QString::fromUtf8(p.readAllStandardError());

    static const QRegularExpression since(
        "link since start \\(\\d+ s\\): (\\d+) requests, (\\d+) answered, (\\d+) time-outs, (\\d+) checksum "
        "errors, (\\d+) exceptions \\(2: (\\d+)\\), (\\d+) wrong unit, (\\d+) other, (\\d+) reopened, "
        "response "
        "median [0-9.]+ ms, p99 [0-9.]+ ms, max [0-9.]+ ms; last minute: ");
    const auto m = since.match(err);
    ASSERT_TRUE(m.hasMatch()) << err.toStdString();
    const auto n = [&](int i) { return m.captured(i).toULongLong(); };
    EXPECT_GE(n(2), kIdentifyRequests + 3 * kPassRequests);
    EXPECT_GE(n(5), kPassRequests); // the rows after the fault came from whole passes of refusals
    EXPECT_EQ(n(5), n(6));
    EXPECT_EQ(n(1), n(2) + n(3) + n(4) + n(5) + n(7) + n(8));
    EXPECT_EQ(n(3) + n(4) + n(7) + n(8), 0u) << err.toStdString();
}

// A device that cannot be connected: the line says why, from the identification's requests.
TEST(Watch, StatsLineOfAFailedConnectShowsTheIdentificationTimeOuts) {
    SimProcess sim;
    ASSERT_EQ(sim.command("fault silent on"), "ok");
    const Outcome r = vxctl(
        QStringList{"watch", "--count", "1", "--stats", "--timeout", "20", "--retries", "1"} + tcpLink(sim));
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    static const QRegularExpression line(
        "link since start \\(\\d+ s\\): 5 requests, 0 answered, 5 time-outs, 0 checksum errors");
    EXPECT_TRUE(line.match(r.err).hasMatch()) << describe(r);
}

// A row of a reading whose reads failed says so and leaves those values empty: a 0 is always the device's.
TEST(Watch, CsvRowsOfASilentDeviceSayFailingAndLeaveItsValuesEmpty) {
    SimProcess sim;
    sim.set(150, 0);
    sim.set(100, 57);
    QTemporaryDir dir;
    const QString out = dir.filePath("stdout");
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral(VXCTL_PATH),
            QStringList{"watch", "--csv", "--interval", "0.2", "--timeout", "100", "--retries", "3"} +
                tcpLink(sim));
    ASSERT_TRUE(p.waitForStarted(10'000));
    const auto rows = [&] {
        QFile f(out);
        QStringList lines;
        if (f.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        return lines;
    };
    ASSERT_TRUE(vxtest::waitUntil([&] { return rows().size() >= 3; }, std::chrono::seconds(30)));
    const QStringList header = rows().front().split(',');
    ASSERT_EQ(sim.command("fault silent on"), "ok");
    // The second failing row (the first may have read a few entries before the silence): the panel
    // would still show the kept 5.7 for three failed reads.
    QStringList failing;
    ASSERT_TRUE(vxtest::waitUntil(
        [&] {
            int seen = 0;
            for (const QString& row : rows())
                if (row.section(',', 1, 1) == "failing" && ++seen == 2) {
                    failing = row.split(',');
                    return true;
                }
            return false;
        },
        std::chrono::seconds(60)));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30'000));
    ASSERT_EQ(failing.size(), header.size());
    for (const char* column : {"phacur", "enapower", "lnavol", "freq", "device_errors"})
        EXPECT_EQ(failing[header.indexOf(column)], "") << column;
    EXPECT_EQ(failing[header.indexOf("device_version")], "14"); // known from the connect
}

// The device and the line are asked once per printed row, for every entry of the table: a row is a pass.
TEST(Watch, ReadsTheWholeTableOncePerRow) {
    const struct {
        const char* reads;
        std::uint64_t passRequests;
    } cases[] = {{"blocks", kPassRequests}, {"entries", kPollCount}};
    for (const auto& c : cases) {
        SimProcess sim;
        vxtest::CountingProxy proxy(sim.tcpPort());
        sim.set(100, 57);
        const Outcome r =
            vxctl(QStringList{"watch", "--csv", "--count", "3", "--interval", "0.3", "--reads", c.reads} +
                  tcpLink(proxy.port()));
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(r.out.count('\n'), 4) << describe(r);
        // Three passes; a fourth may have begun before the stop.
        EXPECT_GE(proxy.requests(), kIdentifyRequests + 3 * c.passRequests) << c.reads;
        EXPECT_LE(proxy.requests(), kIdentifyRequests + 4 * c.passRequests) << c.reads;
    }
}

// --- params -----------------------------------------------------------------------------------------

TEST(Params, SavedFileEditedAndLoadedWithWriteChangesTheDevice) {
    SimProcess sim;
    sim.set(151, 100); // tnt, whole amperes
    sim.set(167, 20);  // i^S, tenths: 2.0
    QTemporaryDir dir;
    const QString base = dir.filePath("relay");
    const QString path = base + ".vx742";

    const Outcome save = vxctl(QStringList{"params", "save", base} + tcpLink(sim));
    ASSERT_EQ(save.exitCode, 0) << describe(save);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith("[VX742config]\n150="));
    EXPECT_EQ(text.count('\n'), 56); // section line and 55 entries of firmware 14
    EXPECT_TRUE(text.contains("\n151=100\n"));
    EXPECT_TRUE(text.contains("\n167=20\n"));

    text.replace("\n151=100\n", "\n151=250\n").replace("\n167=20\n", "\n167=25\n");
    ASSERT_TRUE(writeFile(path, text.toLatin1()));

    const Outcome dryRun = vxctl(QStringList{"params", "load", path} + tcpLink(sim));
    EXPECT_EQ(dryRun.exitCode, 0) << describe(dryRun);
    EXPECT_TRUE(dryRun.out.contains("151\ttnt : CT Rated Current, A\t100 -> 250\n")) << describe(dryRun);
    EXPECT_TRUE(dryRun.out.contains("\t2.0 -> 2.5\n")) << describe(dryRun);
    EXPECT_EQ(sim.get(151), 100);
    EXPECT_EQ(sim.get(167), 20);

    const Outcome write = vxctl(QStringList{"params", "load", path, "--write"} + tcpLink(sim));
    EXPECT_EQ(write.exitCode, 0) << describe(write);
    EXPECT_EQ(sim.get(151), 250);
    EXPECT_EQ(sim.get(167), 25);

    const Outcome again = vxctl(QStringList{"params", "load", path} + tcpLink(sim));
    EXPECT_EQ(again.out, "no changes\n") << describe(again);
}

TEST(Params, AnOutOfRangeValueRefusesTheWholeFile) {
    SimProcess sim;
    sim.set(151, 100);
    sim.set(152, 16);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.vx742");
    ASSERT_TRUE(
        writeFile(path, "[VX742config]\n151=300\n152=9999\n")); // 151 within 20..800, 152 beyond 5..700

    const Outcome r = vxctl(QStringList{"params", "load", path, "--write"} + tcpLink(sim));
    EXPECT_EQ(r.exitCode, 3) << describe(r);
    EXPECT_TRUE(r.err.contains("address:152")) << describe(r);
    EXPECT_EQ(sim.get(152), 16);
    EXPECT_EQ(sim.get(151), 100);
}

// File failures exit with 1, as the help and the manual page say.
TEST(CommandLine, ASettingsFileThatCannotBeReadIsAFileFailure) {
    QTemporaryDir dir;
    const QString huge = dir.filePath("settings.ini");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[SETTINGS]\ncom_name=Modbus TCP\n");
        ASSERT_TRUE(file.resize(64 * 1024 * 1024 + 1)); // sparse: costs no disk space
    }
    const QString twoMarks = dir.filePath("two-marks.ini"); // text that is not understood
    ASSERT_TRUE(writeFile(twoMarks, "\xEF\xBB\xBF\xEF\xBB\xBF[SETTINGS]\ncom_name=Modbus TCP\n"));
    for (const QString& path : {QStringLiteral("/nonexistent/settings.ini"), dir.path(), huge, twoMarks}) {
        const Outcome r = vxctl({"info", "--settings", path});
        EXPECT_EQ(r.exitCode, 1) << path.toStdString() << "\n" << describe(r);
        EXPECT_FALSE(r.err.isEmpty()) << path.toStdString();
    }
}

TEST(Params, SavingIntoAnOversizedFileIsAFileFailureThatKeepsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.vx742");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(64 * 1024 * 1024 + 1)); // sparse: costs no disk space
    }
    // Refused before any link is opened: nothing listens on this port.
    const Outcome r = vxctl({"params", "save", path, "--tcp", "127.0.0.1:9"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    // A failed link would also exit with 1, so the message is what shows that the size was the
    // cause.
    EXPECT_TRUE(r.err.contains("larger than 64 MB")) << describe(r);
    EXPECT_EQ(QFileInfo(path).size(), 64 * 1024 * 1024 + 1);
}

TEST(Params, AFileWithoutParametersIsAFileFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.vx742");
    ASSERT_TRUE(writeFile(path, "[other]\n151=300\n"));
    // Refused before any link is opened: nothing listens on this port.
    const Outcome r = vxctl({"params", "load", path, "--write", "--tcp", "127.0.0.1:9"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
}

TEST(Params, FirmwareOptionListsTheCatalogueWithoutADevice) {
    const Outcome r = vxctl({"params", "get", "--firmware", "10"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One entry fewer than the 55 saved from firmware 14: the catalogue depends on the firmware
    // version. Each line holds address, name and value, separated by tabs.
    EXPECT_EQ(lines.size(), 54);
    EXPECT_TRUE(lines.contains("169\ti^r : Protection function permission\t2")); // factory value below 11
    EXPECT_TRUE(lines.contains("200\trEL : Device version\t10"));
}

// --- log --------------------------------------------------------------------------------------------

TEST(Log, WritesStartRowsAndStopRowIntoTheDayFile) {
    SimProcess sim;
    QTemporaryDir dir;
    const Outcome r =
        vxctl(QStringList{"log", "--period", "1", "--seconds", "3", "--folder", dir.path()} + tcpLink(sim));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const QString file = onlyDatabaseFile(dir.path());
    ASSERT_FALSE(file.isEmpty());
    // quote() keeps the rows with an empty event visible to sqlite(), and rowid settles the order
    // of rows that share the same time.
    const QStringList events = sqlite(file, "SELECT quote(Event) FROM VX742_table ORDER BY Time, rowid");
    // Start, at least one periodic row, and stop. The exact number depends on timing, so only the
    // minimum is required.
    ASSERT_GE(events.size(), 3) << events.join('\n').toStdString();
    EXPECT_EQ(events.front(), "'EVENT_START'");
    EXPECT_EQ(events.back(), "'EVENT_STOP'");
    for (qsizetype i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i], "''") << i;
    // DISTINCT gives a single line only if the start and stop rows carry the device's version just
    // like the periodic ones.
    EXPECT_EQ(sqlite(file, "SELECT DISTINCT device_version FROM VX742_table"), QStringList{"14"});
}

// How a service manager stops it: SIGTERM, then the closing row.
TEST(Log, SigtermEndsWithTheStopRow) {
    SimProcess sim;
    QTemporaryDir dir;
    QProcess p;
    // Started directly because vxctl() would wait for the end, and without --seconds this run goes
    // on until it is signalled.
    startVxctl(p, QStringList{"log", "--folder", dir.path()} + tcpLink(sim),
               QProcessEnvironment::systemEnvironment());
    // Polled so that the signal arrives only once logging is under way. Until then the file or its
    // table may be missing, and both cases count as no row.
    const auto rowWritten = [&] {
        const QString file = onlyDatabaseFile(dir.path());
        const QStringList count =
            file.isEmpty() ? QStringList() : sqlite(file, "SELECT count(*) FROM VX742_table");
        return !count.isEmpty() && count.front().toInt() > 0;
    };
    ASSERT_TRUE(vxtest::waitUntil(rowWritten, std::chrono::seconds(20), std::chrono::milliseconds(100)));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20'000));
    // A process that did not handle SIGTERM would be killed by it and reported as a crash, so a
    // normal exit shows that the program shut itself down.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList events =
        sqlite(onlyDatabaseFile(dir.path()), "SELECT Event FROM VX742_table ORDER BY rowid");
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.back(), "EVENT_STOP");
}

// A run shorter than the period: one pass, a start row with the device's values, and the stop row at
// once instead of a period later.
TEST(Log, SecondsShorterThanThePeriodEndWithTheStopRowAtOnce) {
    SimProcess sim;
    vxtest::CountingProxy proxy(sim.tcpPort());
    QTemporaryDir dir;
    // With an hour between rows, no periodic row can fall into a one-second run, so the exact list
    // of two events can be expected.
    const Outcome r = vxctl(QStringList{"log", "--period", "3600", "--seconds", "1", "--folder", dir.path()} +
                            tcpLink(proxy.port()));
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    const QString file = onlyDatabaseFile(dir.path());
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(sqlite(file, "SELECT Event FROM VX742_table ORDER BY rowid"),
              (QStringList{"EVENT_START", "EVENT_STOP"}));
    const QStringList voltages = sqlite(file, "SELECT lnavol FROM VX742_table ORDER BY rowid");
    ASSERT_EQ(voltages.size(), 2);
    EXPECT_GT(voltages.front().toInt(), 300); // the first row waited for the first pass
    EXPECT_GE(proxy.requests(), kIdentifyRequests + kPassRequests);
    // A second pass may have begun before the stop, but there is no time limit within which more
    // than two would be acceptable.
    EXPECT_LE(proxy.requests(), kIdentifyRequests + 2 * kPassRequests);
}

// The row columns but the time, in their order.
QStringList storedColumns(const QString& file) {
    QStringList columns = sqlite(file, "SELECT name FROM pragma_table_info('VX742_table')");
    columns.removeAll("Time");
    return columns;
}

// Every column but the time, each distinct row once, sorted: what the readings stored.
QStringList storedReadings(const QString& folder) {
    const QString file = onlyDatabaseFile(folder);
    if (file.isEmpty())
        return {"no database file in " + folder};
    QStringList quoted;
    for (const QString& c : storedColumns(file))
        quoted << "quote(" + c + ")";
    QStringList rows = sqlite(file, "SELECT DISTINCT " + quoted.join(',') + " FROM VX742_table");
    rows.sort();
    return rows;
}

// The rows a run of log stores with each way of reading, from one simulator whose values are held.
TEST(Log, RowsOfBlockReadsAreThoseOfSingleReadsAlsoWhereTheDeviceRefusesABlock) {
    const struct {
        const char* what;
        int gap; // 0: none
    } cases[] = {
        {"every block answered", 0},
        // 100-138 refused as a whole; I_ZERO, in the gap, is not read either way.
        {"a gap at 103", 103},
    };
    QStringList withoutGap, columns;
    for (const auto& c : cases) {
        SimOptions opts;
        if (c.gap)
            opts.extraArgs = {"--gap", std::to_string(c.gap)};
        SimProcess sim(opts);
        // Every measured register held, so that any two readings of the device agree.
        for (int reg = 90; reg <= 138; ++reg)
            if (reg != c.gap)
                sim.set(reg, (reg * 37) % 1000 + 1);
        for (int reg = 240; reg <= 242; ++reg)
            sim.set(reg, reg - 239);
        sim.set(150, 0); // currents as read
        vxtest::CountingProxy proxy(sim.tcpPort());
        QStringList rows[2];
        std::uint64_t requests[2] = {};
        for (int blocks = 0; blocks < 2; ++blocks) {
            QTemporaryDir dir;
            const std::uint64_t before = proxy.requests();
            const Outcome r = vxctl(QStringList{"log", "--period", "1", "--seconds", "2.5", "--folder",
                                                dir.path(), "--reads", blocks ? "blocks" : "entries"} +
                                    tcpLink(proxy.port()));
            ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << describe(r);
            requests[blocks] = proxy.requests() - before;
            rows[blocks] = storedReadings(dir.path());
            columns = storedColumns(onlyDatabaseFile(dir.path()));
        }
        // A start row, the readings (all alike), the stop row.
        EXPECT_GE(rows[0].size(), 2) << c.what << "\n" << rows[0].join('\n').toStdString();
        EXPECT_EQ(rows[1], rows[0]) << c.what;
        EXPECT_LT(requests[1], requests[0]) << c.what;
        if (!c.gap) {
            withoutGap = rows[0];
            continue;
        }
        // Beside the device without the gap: the same rows but for the one entry that was not read,
        // which never holds the device's value.
        const qsizetype unread = columns.indexOf("zerseqcur");
        ASSERT_GE(unread, 0);
        ASSERT_EQ(rows[0].size(), withoutGap.size()) << c.what;
        for (qsizetype i = 0; i < rows[0].size(); ++i) {
            QStringList with = rows[0][i].split('|'), without = withoutGap[i].split('|');
            ASSERT_EQ(with.size(), columns.size());
            ASSERT_EQ(without.size(), columns.size());
            if (without[unread] != "0.0") {
                EXPECT_NE(with[unread], without[unread]) << rows[0][i].toStdString();
            }
            with.removeAt(unread);
            without.removeAt(unread);
            EXPECT_EQ(with, without) << c.what;
        }
    }
}

TEST(Log, AFolderThatCannotBeMadeEndsWithAFailure) {
    SimProcess sim;
    QTemporaryDir dir;
    const QString folder = dir.filePath("missing-parent/Database"); // one level is made, not two
    // The 20 seconds stay below the 30 that vxctl() waits, so a program that logged on despite the
    // missing folder would still end by itself and fail on its exit code.
    const Outcome r = vxctl(QStringList{"log", "--folder", folder, "--seconds", "20"} + tcpLink(sim));
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.err.contains("Not possible to create folder for database.")) << describe(r);
}

// Every append refused: the day's file cannot be written (immutable as root, read-only otherwise). The
// run goes on, but ends with a failure that says how many rows are missing.
TEST(Log, RowsThatCouldNotBeWrittenEndWithAFailureAndTheirCount) {
    SimProcess sim;
    QTemporaryDir dir;
    const Outcome first =
        vxctl(QStringList{"log", "--period", "1", "--seconds", "1", "--folder", dir.path()} + tcpLink(sim));
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const QString file = onlyDatabaseFile(dir.path());
    ASSERT_FALSE(file.isEmpty());
    const QStringList rowsBefore = sqlite(file, "SELECT count(*) FROM VX742_table");
    // Left in write-ahead mode (as when another program held it at the logger's close), a file that
    // cannot be written still opens, and every append fails; in rollback mode the open itself would.
    ASSERT_EQ(sqlite(file, "PRAGMA journal_mode = WAL"), QStringList{"wal"});

    // Root writes read-only files, so it needs the immutable flag, which not every file system has.
    const bool root = ::geteuid() == 0;
    const auto setImmutable = [&](bool on) {
        QProcess chattr;
        chattr.start("chattr", {on ? "+i" : "-i", file});
        return chattr.waitForFinished(10'000) && chattr.exitStatus() == QProcess::NormalExit &&
               chattr.exitCode() == 0;
    };
    if (root && !setImmutable(true))
        GTEST_SKIP() << "chattr +i is not available here";
    if (!root) {
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    }
    const Outcome r =
        vxctl(QStringList{"log", "--period", "1", "--seconds", "2", "--folder", dir.path()} + tcpLink(sim));
    if (root)
        setImmutable(false);
    else
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(r.err.contains("Cannot add data to database.")) << describe(r);
    // Every row of the run: the start row, one a second and the stop row.
    const QRegularExpressionMatch lost =
        QRegularExpression("vxctl: ([0-9]+) row\\(s\\) could not be written into the database\n")
            .match(r.err);
    ASSERT_TRUE(lost.hasMatch()) << describe(r);
    EXPECT_GE(lost.captured(1).toInt(), 2) << describe(r);
    EXPECT_EQ(sqlite(file, "SELECT count(*) FROM VX742_table"), rowsBefore);
}

// Folders as long as Linux allows are used whole: the rows go into the folder named, not into one whose
// name was cut short. One whose day files the database engine cannot open is refused at once.
TEST(Log, AFolderIsUsedWholeOrRefused) {
    SimProcess sim;
    const struct {
        int length;
        int exitCode;
    } cases[] = {{300, 0}, {700, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        QTemporaryDir dir;
        // Names of at most 255 bytes each; all but the last level exist, as one level is made.
        QString folder = dir.path();
        while (folder.size() < c.length) {
            if (folder.size() > dir.path().size()) {
                ASSERT_TRUE(QDir().mkdir(folder));
            }
            folder += '/' + QString(std::min<qsizetype>(200, c.length - folder.size() - 1), u'f');
        }
        ASSERT_EQ(folder.size(), c.length);
        const Outcome r =
            vxctl(QStringList{"log", "--period", "1", "--seconds", "1", "--folder", folder} + tcpLink(sim));
        EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
        const QString file = onlyDatabaseFile(folder);
        if (c.exitCode == 0) {
            ASSERT_FALSE(file.isEmpty()) << describe(r);
            EXPECT_EQ(sqlite(file, "SELECT Event FROM VX742_table ORDER BY rowid").value(0), "EVENT_START");
        } else {
            EXPECT_TRUE(file.isEmpty());
            EXPECT_TRUE(r.err.contains("the database folder is too long")) << describe(r);
        }
        // Nothing went anywhere else in the tree.
        QStringList everywhere;
        for (QDirIterator it(dir.path(), {"*.mdb"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            everywhere << it.next();
        EXPECT_EQ(everywhere, file.isEmpty() ? QStringList() : QStringList{file});
    }
}

// The day's file, or its whole folder, deleted while vxctl logs: it says so, makes them again and the
// rows from then on are in the new file, up to the stop row.
TEST(Log, ADeletedFileOrFolderIsMadeAgainAndTheRowsGoOnIntoIt) {
    SimProcess sim;
    const struct {
        const char* name;
        std::function<void(const QString& folder, const QString& file)> remove;
    } cases[] = {
        {"file", [](const QString&, const QString& file) { QFile::remove(file); }},
        {"folder", [](const QString& folder, const QString&) { QDir(folder).removeRecursively(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Database");
        QProcess p;
        startVxctl(p, QStringList{"log", "--period", "1", "--folder", folder} + tcpLink(sim),
                   QProcessEnvironment::systemEnvironment());
        const auto rows = [&] {
            const QString file = onlyDatabaseFile(folder);
            const QStringList count =
                file.isEmpty() ? QStringList() : sqlite(file, "SELECT count(*) FROM VX742_table");
            return count.isEmpty() ? 0 : count.front().toInt();
        };
        const auto waitForRows = [&](int count) {
            return vxtest::waitUntil([&] { return rows() >= count; }, std::chrono::seconds(30),
                                     std::chrono::milliseconds(100));
        };
        ASSERT_TRUE(waitForRows(2));
        const QString file = onlyDatabaseFile(folder);
        c.remove(folder, file);
        ASSERT_TRUE(waitForRows(2)) << "no rows in a new file";
        // The vanished file is closed, not written on unseen.
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(p.processId()));
        for (const QFileInfo& fd : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            EXPECT_FALSE(fd.symLinkTarget().contains(".mdb") && fd.symLinkTarget().endsWith(" (deleted)"))
                << fd.symLinkTarget().toStdString();
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(20'000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(
            err.contains("The database file was deleted or replaced while logging.\n('" + file + "')"))
            << err.toStdString();
        const QStringList events = sqlite(file, "SELECT quote(Event) FROM VX742_table ORDER BY rowid");
        ASSERT_GE(events.size(), 3);
        EXPECT_EQ(events.back(), "'EVENT_STOP'");
        EXPECT_FALSE(events.contains("'EVENT_START'")); // the run's start row went with the old file
    }
}

} // namespace
