// A stop signal ends the panel in order whatever is open or running: windows and questions close as if
// cancelled, a connect to a silent device gives up after its request in flight, the session is ended
// so that the logger writes its closing row, and the program returns through its normal end with the
// settings file as it was (nothing was saved in a window).
#include "database/store/measure_db.h"
#include "sim_process.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <ostream>
#include <poll.h>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef VXPANEL_PATH
#error "VXPANEL_PATH must name the panel"
#endif

namespace {

using namespace std::chrono_literals;

// Generous bounds for a busy machine; the panel takes about a second plus the request in flight.
constexpr auto kReady = 60s;
constexpr int kEndMs = 30000;

// Event texts of the file's rows in the order written; nothing while the file or table is not there.
QStringList events(const QString& path) {
    QStringList result;
    if (!QFile::exists(path))
        return result;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT coalesce(Event, '') FROM VX742_table ORDER BY rowid", -1, &s,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            result << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return result;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Modbus TCP peer that accepts the connection and never answers.
class SilentPeer {
  public:
    SilentPeer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(a.sin_port);
    }
    ~SilentPeer() {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_listener);
    }
    int port() const { return m_port; }
    // True once the panel has connected and sent its first request, which is then in flight.
    bool asked() {
        pollfd p{m_listener, POLLIN, 0};
        if (m_peer < 0 && ::poll(&p, 1, 0) == 1)
            m_peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_peer < 0)
            return false;
        p = {m_peer, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

  private:
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
};

// What is open or running when the signal comes.
enum class State { Idle, Connecting, Connected, Logging, WalkQuestion, Settings, About, Firmware };

struct Scene {
    State state;
    const char* name;
    QStringList args;
    bool logging;   // db_bEnable, so that a session leaves its opening and closing rows
    bool simulator; // the bundled device; otherwise a silent peer or none
};

void PrintTo(const Scene& scene, std::ostream* os) {
    *os << scene.name;
}

const Scene kScenes[] = {
    {State::Idle, "Idle", {}, false, false},
    {State::Connecting, "ConnectingToASilentDevice", {"--connect"}, true, false},
    {State::Connected, "Connected", {"--connect"}, false, true},
    {State::Logging, "Logging", {"--connect"}, true, true},
    {State::WalkQuestion, "EditorWalkQuestionOpen", {"--connect", "--open", "parameters"}, true, true},
    {State::Settings, "SettingsWindowOpen", {"--open", "settings"}, false, false},
    {State::About, "AboutWindowOpen", {"--open", "about"}, false, false},
    {State::Firmware, "FirmwareChoiceOpen", {"--open", "parameters"}, false, false},
};

// The panel's standard error, read as it comes.
class PanelTrace {
  public:
    explicit PanelTrace(QProcess& panel) : m_panel(panel) {}
    bool seen(const QByteArray& text) {
        m_panel.waitForReadyRead(20);
        m_text += m_panel.readAllStandardError();
        return m_text.contains(text);
    }
    std::string text() {
        m_text += m_panel.readAllStandardError();
        return m_text.toStdString();
    }

  private:
    QProcess& m_panel;
    QByteArray m_text;
};

// The signals sent, in this order.
struct Signals {
    const char* name;
    std::vector<int> sent;
};

void PrintTo(const Signals& sent, std::ostream* os) {
    *os << sent.name;
}

const Signals kStopSignals[] = {{"Term", {SIGTERM}}, {"Int", {SIGINT}}, {"Hup", {SIGHUP}}};
// A broken pipe (a reader of a pipe that went away) is no reason to end: only the TERM after it ends.
const Signals kPipeThenTerm{"PipeThenTerm", {SIGPIPE, SIGTERM}};

class Termination : public ::testing::TestWithParam<std::tuple<Signals, Scene>> {};

TEST_P(Termination, EndsInOrderWhateverIsOpen) {
    const auto& [stops, scene] = GetParam();
    std::unique_ptr<vxtest::SimProcess> sim;
    std::unique_ptr<SilentPeer> silent;
    int port = 1; // nothing listens: the idle cases never connect
    if (scene.simulator) {
        // Late answers keep the editor's first read walk running long enough to make the device fall
        // silent under it.
        vxtest::SimOptions options;
        if (scene.state == State::WalkQuestion)
            options.extraArgs = {"--late", "300"};
        sim = std::make_unique<vxtest::SimProcess>(options);
        port = sim->tcpPort();
    } else if (scene.state == State::Connecting) {
        silent = std::make_unique<SilentPeer>();
        port = silent->port();
    }

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString iniPath = home.filePath("settings.ini");
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // A period of an hour: a closing row can only come from the stop. With a time-out of 3 s and three
    // attempts, identifying a silent device would take 45 s.
    ini.write(QStringLiteral("[SETTINGS]\r\ncom_name=Modbus TCP\r\ntcp_adr=127.0.0.1\r\ntcp_port=%1\r\n"
                             "win_language=1\r\ndb_bEnable=%2\r\ndb_dwTime=3600\r\ndb_new_path=%3\r\n"
                             "modbus_timeout=%4\r\nmodbus_responce=%5\r\n")
                  .arg(port)
                  .arg(scene.logging ? "TRUE" : "FALSE")
                  .arg(home.filePath("db"))
                  .arg(scene.state == State::Connecting ? 3000 : 1000)
                  .arg(scene.state == State::Connecting ? 3 : 1)
                  .toUtf8());
    ini.close();
    const QByteArray settingsBefore = fileBytes(iniPath);
    const QString day = home.filePath("db/" + CMeasureDb::dayFileName(QDate::currentDate()));

    QProcess panel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("VXPANEL_HOME");
    panel.setProcessEnvironment(env);
    panel.start(QStringLiteral(VXPANEL_PATH),
                QStringList{"--home", home.path(), "--no-splash", "--trace-windows"} + scene.args);
    ASSERT_TRUE(panel.waitForStarted(30000));
    PanelTrace trace(panel);
    const auto waitFor = [&](const char* what) {
        return vxtest::waitUntil([&] { return trace.seen(what); }, kReady, 1ms);
    };

    bool ready = false;
    switch (scene.state) {
    case State::Idle:
        ready = waitFor("window shown: CVxPanelDlg");
        break;
    case State::Connecting:
        ready = vxtest::waitUntil([&] { return silent->asked(); }, kReady, 10ms);
        break;
    case State::Connected:
        ready = waitFor("window hidden: CProgressWnd progressWindow");
        EXPECT_FALSE(trace.seen("QMessageBox")) << "the connect failed: " << trace.text();
        break;
    case State::Logging:
        ready = vxtest::waitUntil([&] { return events(day) == QStringList{"EVENT_START"}; }, kReady, 50ms);
        break;
    case State::WalkQuestion:
        ready = waitFor("window shown: CProgressWnd walkProgress") &&
                sim->command("fault silent on") == "ok" && waitFor("window shown: QMessageBox");
        break;
    case State::Settings:
        ready = waitFor("window shown: CSettingsDlg");
        break;
    case State::About:
        ready = waitFor("window shown: CAboutDlg");
        break;
    case State::Firmware:
        ready = waitFor("window shown: CFirmwareDlg");
        break;
    }
    if (!ready)
        panel.kill();
    ASSERT_TRUE(ready) << "the panel did not reach the state: " << trace.text();

    for (int signal : stops.sent)
        ::kill(pid_t(panel.processId()), signal);
    const bool ended = panel.waitForFinished(kEndMs);
    if (!ended)
        panel.kill();
    ASSERT_TRUE(ended) << "the panel did not end: " << trace.text();
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit) << "cut off by the signal";
    EXPECT_EQ(panel.exitCode(), 0) << trace.text();
    const bool sessionRan = scene.logging && scene.state != State::Connecting;
    EXPECT_EQ(events(day).join(u',').toStdString(), sessionRan ? "EVENT_START,EVENT_STOP" : "");
    EXPECT_EQ(fileBytes(iniPath), settingsBefore) << "settings saved by the stop";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Signals, Scene>>& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(StopSignals, Termination,
                         ::testing::Combine(::testing::ValuesIn(kStopSignals), ::testing::ValuesIn(kScenes)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(BrokenPipe, Termination,
                         ::testing::Combine(::testing::Values(kPipeThenTerm),
                                            ::testing::Values(kScenes[int(State::Logging)])),
                         caseName);

} // namespace
