/*
 * Runs the built panel program as a child process and checks what a caller sees of it: exit code,
 * output streams, files written and locks held. Short runs go through one helper that waits for
 * the end and collects the result, while the test of several copies drives its processes itself
 * because they must overlap. Each test picks an environment, either without a display or with Qt's
 * offscreen platform, and those that touch settings use temporary folders. Exit code 0 stands for
 * success, 1 for a missing display and 2 for refused arguments or a home folder that cannot be
 * made.
 */
#include "shell/instance_lock.h"
#include "sim_process.h"
#include "vx_version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Result of one finished run. An exitCode of -1 means that the program did not start, crashed or
// ran out of time.
struct PanelRun {
    int exitCode = -1;
    QString out, err;
};

PanelRun runPanel(const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 60000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VXPANEL_PATH), args);
    PanelRun r;
    // False also when the program could not be started. The second wait after kill() lets the
    // child end before the QProcess is destroyed; the result then keeps -1 and empty texts.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is mapped to -1 and cannot
    // pass for success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Environment for runs that open windows without a screen. An inherited VXPANEL_HOME is dropped so
// that the folder given with --home is the one under test.
QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("VXPANEL_HOME"));
    return env;
}

TEST(Program, CommandLineAnswersWithoutADisplay) {
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        headless.remove(QString::fromLatin1(name));
    QTemporaryDir home;

    const PanelRun version = runPanel({"--version"}, headless);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("vxpanel " VX_VERSION));

    // --home comes before --help because the help text must name the settings file in the folder
    // just chosen.
    const PanelRun help = runPanel({"--home", home.path(), "--help"}, headless);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(home.path() + "/settings.ini")) << help.out.toStdString();

    const PanelRun unknown = runPanel({"--frobnicate"}, headless);
    EXPECT_EQ(unknown.exitCode, 2);

    // Nothing here ends the run early, so it gets as far as needing a window and fails with 1, not
    // with the 2 of a usage error.
    const PanelRun noDisplay = runPanel({"--home", home.path()}, headless);
    EXPECT_EQ(noDisplay.exitCode, 1);
    EXPECT_TRUE(noDisplay.err.contains("no display")) << noDisplay.err.toStdString();
}

// The options and their spellings, answered before any window: a value after the option or joined to
// it with "=", Qt's own single-dash options left to Qt, anything else a usage error.
TEST(Program, CommandLineTakesItsOptionsAndLeavesQtsOwn) {
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VXPANEL_HOME"})
        headless.remove(QString::fromLatin1(name));
    // Every row expected to give 0 carries -h or --version, so an accepted command line ends there
    // instead of failing for want of a display.
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"-h"}, 0},
        {{"--connect", "--no-splash", "--version"}, 0},
        {{"--settle", "2", "--quit-after=0.5", "--screenshot", "/tmp/x.png", "--version"}, 0},
        {{"-platform", "offscreen", "-style=fusion", "-reverse", "--version"}, 0},
        {{"--settle", "soon", "--version"}, 2},
        {{"--quit-after=-1", "--version"}, 2},
        {{"--version", "--screenshot"}, 2}, // no value
        {{"--connect=yes", "--version"}, 2},
        {{"--open", "about", "--trace-windows", "--version"}, 0},
        {{"--open=parameters", "--version"}, 0},
        {{"--open", "editor", "--version"}, 2}, // only the main window's buttons
        {{"stray", "--version"}, 2},
        {{"--frobnicate", "--version"}, 2},
    };
    for (const auto& c : cases) {
        const PanelRun run = runPanel(c.args, headless);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n"
                                            << run.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains("Try vxpanel --help.")) << run.err.toStdString();
        }
    }
}

TEST(Program, OneCopyPerSettingsFolder) {
    QTemporaryDir a, b;
    // The returned object holds the lock for as long as it lives. A second request for the same
    // folder yields null even within this process, while another folder is independent.
    auto first = takeInstanceLock(a.path());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(takeInstanceLock(a.path()), nullptr);
    EXPECT_NE(takeInstanceLock(b.path()), nullptr);
    first.reset();
    EXPECT_NE(takeInstanceLock(a.path()), nullptr);
}

// Whether a process holds a file lock, as the kernel lists it.
bool holdsFileLock(qint64 pid) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // A line reads like "1: FLOCK ADVISORY WRITE 1234 ...": after simplified() collapses the
        // padding, field 1 is the kind of lock and field 4 the process id. Lines of waiting
        // processes have "->" in field 1 and do not match.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 4 && f[1] == "FLOCK" && f[4].toLongLong() == pid)
            return true;
    }
    return false;
}

// Replaces the whole settings file. It is flushed and closed when ini goes out of scope, so a copy
// started after the call reads the complete text.
void writeSettings(const QString& home, int multicopy) {
    QFile ini(QDir(home).filePath("settings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[SETTINGS]\r\nwin_language=1\r\nwin_multicopy=%1\r\n").arg(multicopy).toUtf8());
}

// Copies allowed to run beside others still join the guard: after the first of them is gone, a copy
// that wants to be the only one still sees the second and refuses to start.
TEST(Program, CopiesAllowedBesideOthersStillCountAsRunning) {
    QTemporaryDir home;
    writeSettings(home.path(), 1);
    const QStringList args{"--home", home.path(), "--no-splash", "--quit-after", "120"};
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(offscreen());
        p->start(QStringLiteral(VXPANEL_PATH), args);
        ASSERT_TRUE(p->waitForStarted());
        // Being started is not enough: each copy must hold its lock before the test goes on,
        // otherwise the kill below could come before the second has joined.
        ASSERT_TRUE(
            vxtest::waitUntil([&] { return holdsFileLock(p->processId()); }, std::chrono::seconds(60)))
            << "a copy allowed beside others takes no part in the guard";
    }
    first.kill(); // even a copy that dies leaves the guard at once
    // With the first copy gone, the second is the only one left that can make the third refuse.
    first.waitForFinished();

    writeSettings(home.path(), 0);
    QProcess third;
    third.setProcessEnvironment(offscreen());
    third.start(QStringLiteral(VXPANEL_PATH), {"--home", home.path(), "--no-splash", "--quit-after", "60"});
    ASSERT_TRUE(third.waitForStarted());
    QByteArray err;
    // Ends at the message or at the exit of the third copy, whichever comes first. The output is
    // gathered in err because the message may arrive in pieces.
    const bool refused = vxtest::waitUntil(
        [&] {
            third.waitForReadyRead(50);
            err += third.readAllStandardError();
            return err.contains("another copy runs") || third.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60));
    // The wait also succeeds when the third copy merely exits, so the text is checked as well.
    EXPECT_TRUE(refused && err.contains("another copy runs")) << err.toStdString();
    for (QProcess* p : {&second, &third}) {
        p->kill();
        p->waitForFinished();
    }
}

TEST(Program, AMissingHomeFolderIsMadeOneLevelDeep) {
    QTemporaryDir parent;
    const QString home = QDir(parent.path()).filePath("new-home");
    const PanelRun made = runPanel({"--home", home, "--no-splash", "--quit-after", "0.2"}, offscreen());
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(QFileInfo(home).isDir());

    // Two levels are missing here, "missing" and "new-home", so the panel must refuse and leave
    // the folder unmade.
    const QString deep = QDir(parent.path()).filePath("missing/new-home");
    const PanelRun refused = runPanel({"--home", deep, "--no-splash", "--quit-after", "0.2"}, offscreen());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("cannot create the home folder")) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(deep));
}

TEST(Program, ScriptedRunConnectsToTheSimulatorAndSavesAScreenshot) {
    vxtest::SimProcess sim;
    QTemporaryDir home;
    QFile ini(home.filePath("settings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[SETTINGS]\r\ncom_name=Modbus TCP\r\ntcp_adr=127.0.0.1\r\ntcp_port=%1\r\n"
                             "win_language=1\r\n")
                  .arg(sim.tcpPort())
                  .toUtf8());
    // Writes the buffered text out before the panel reads the file, and lets the same object be
    // opened for reading at the end.
    ini.close();
    const QString shot = home.filePath("dashboard.png");
    // No --quit-after is given: the run has to end by itself after the screenshot, or the helper's
    // time limit turns it into -1.
    const PanelRun run =
        runPanel({"--home", home.path(), "--no-splash", "--connect", "--screenshot", shot, "--settle", "2"},
                 offscreen());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage image(shot);
    // The image is null when the file is missing or cannot be decoded, so this covers both.
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1000);
    // The run changed nothing the operator set: the file keeps its own text.
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Only the beginning is compared, which leaves room for entries added further down.
    EXPECT_TRUE(ini.readAll().startsWith("[SETTINGS]\r\ncom_name=Modbus TCP"));
}

} // namespace
