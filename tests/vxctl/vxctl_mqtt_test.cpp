// Several relays from one vxctl, live values through the real Mosquitto broker: three simulators, the
// broker on a loopback port, vxctl log with --mqtt as a service runs it, and a subscriber that keeps
// every message. Assertions wait for the state they expect; nothing depends on how fast anything runs.
#include "mqtt_broker.h"
#include "sim_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;
using vxtest::MqttBroker;
using vxtest::MqttSubscriber;
using vxtest::SimProcess;
using vxtest::waitUntil;

// Sizes the three tables below and the fixture's arrays. The tests also name relays 0, 1 and 2
// directly, so fewer than three would not do.
constexpr int kRelays = 3;
// Each label serves three times: in the --device argument, as the middle level of the topics and
// as the name of the relay's folder.
const char* const kLabels[kRelays] = {"feeder-1", "feeder-2", "pump"};
// I_A in tenths of an ampere, one value per relay so that no message can pass for another's.
const int kCurrentTenths[kRelays] = {57, 63, 71};
// The same values as kCurrentTenths as they should be published and logged: 57 tenths is "5.7".
// The two tables must be changed together.
const char* const kCurrentText[kRelays] = {"5.7", "6.3", "7.1"};

// For example, topic(0, "state") is "vx742/feeder-1/state".
std::string topic(int relay, const char* leaf) {
    return std::string("vx742/") + kLabels[relay] + "/" + leaf;
}

// A payload that is not a JSON object gives an empty object, so a lookup in it finds nothing and a
// polling condition stays false.
QJsonObject json(const vxtest::MqttMessage& m) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
}

// Runs the sqlite3 command-line tool and returns one entry per non-empty line of output. A failed
// query gives an empty list, so callers that poll read it as "nothing there yet".
QStringList sqlite(const QString& file, const QString& query) {
    QProcess p;
    p.start(QStandardPaths::findExecutable("sqlite3"), {file, query});
    p.waitForFinished(20'000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Linux keeps the children of a process's main thread in this file as numbers separated by spaces:
// "101 102 " gives {101, 102}. A process that is gone gives an empty list.
std::vector<pid_t> childrenOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    std::vector<pid_t> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& word : file.readAll().split(' '))
        if (!word.trimmed().isEmpty())
            out.push_back(pid_t(word.trimmed().toInt()));
    return out;
}

class ThreeRelays : public ::testing::Test {
  protected:
    // The order matters: the broker must listen before the subscriber connects, the subscriber
    // must be connected before vxctl publishes so that it misses nothing, and the simulators must
    // hold their registers and ports before vxctl is given them. A fatal failure here skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(broker.start())
            << "mosquitto missing or not starting: scripts/install-deps.sh installs it";
        subscriber = std::make_unique<MqttSubscriber>(broker.port());
        ASSERT_TRUE(waitUntil([&] { return subscriber->connected(); }, 30s));
        for (int r = 0; r < kRelays; ++r) {
            sims[r] = std::make_unique<SimProcess>();
            sims[r]->set(150, 0); // no external current transformer: currents as read
            sims[r]->set(100, kCurrentTenths[r]);
        }
        // One vxctl gets all the relays, with one --device argument each. The port is known only
        // once the simulator runs, so the arguments are built after it.
        QStringList args{"log", "--period", "1", "--folder", dir.path(), "--mqtt", broker.url()};
        for (int r = 0; r < kRelays; ++r)
            args << "--device"
                 << QStringLiteral("%1,tcp=127.0.0.1:%2").arg(kLabels[r]).arg(sims[r]->tcpPort());
        vxctl.setProcessChannelMode(QProcess::ForwardedChannels);
        vxctl.start(QStringLiteral(VXCTL_PATH), args);
        ASSERT_TRUE(vxctl.waitForStarted(10'000));
    }

    // Most bodies leave vxctl running, and one that fails half-way may too. It is asked to stop
    // first and killed only after 30 seconds without an end. A body that has already ended it
    // finds nothing to do here.
    void TearDown() override {
        if (vxctl.state() != QProcess::NotRunning) {
            vxctl.terminate();
            if (!vxctl.waitForFinished(30'000))
                vxctl.kill();
        }
    }

    // The newest state message of a relay, or an empty object.
    QJsonObject lastState(int relay) const {
        // Messages are kept in order of arrival, so the last one is the newest. The empty object
        // has neither a link nor values and so passes for no good reading.
        const auto messages = subscriber->on(topic(relay, "state"));
        return messages.empty() ? QJsonObject() : json(messages.back());
    }
    // Empty text before the first status message, which equals neither "online" nor "offline".
    std::string lastStatus(int relay) const {
        const auto messages = subscriber->on(topic(relay, "status"));
        return messages.empty() ? std::string() : messages.back().payload;
    }
    // Compares the value as text, 5.7 as "5.7", which avoids testing floating-point numbers for
    // equality. A null value becomes empty text and does not match.
    bool showsItsCurrent(int relay) const {
        const QJsonObject s = lastState(relay);
        return s["link"].toString() == "ok" &&
               s["values"]["phacur"]["value"].toVariant().toString() == kCurrentText[relay];
    }
    // Gives a name only when the relay's folder holds exactly one database. None yet, or a second
    // one, gives an empty string, so the callers also notice logging that was split over two
    // files.
    QString databaseFile(int relay) const {
        const QDir folder(dir.filePath(kLabels[relay]));
        const QStringList files = folder.entryList({"VX742_db(*).mdb"}, QDir::Files);
        return files.size() == 1 ? folder.filePath(files.front()) : QString();
    }
    // Reads 0 while there is no database or the query yields nothing, so it can be polled from the
    // moment vxctl starts.
    int rows(int relay) const {
        const QString file = databaseFile(relay);
        const QStringList n =
            file.isEmpty() ? QStringList() : sqlite(file, "SELECT count(*) FROM VX742_table");
        return n.isEmpty() ? 0 : n.front().toInt();
    }
    // True once each relay has at least that many rows more than before. With before = {57, 60,
    // 58} and more = 3, the counts must reach 60, 63 and 61. It stops at the first relay that lags
    // and so spares the remaining sqlite3 runs.
    bool allRowsGrowBy(const std::array<int, kRelays>& before, int more) const {
        for (int r = 0; r < kRelays; ++r)
            if (rows(r) < before[r] + more)
                return false;
        return true;
    }
    // The baseline to hand to allRowsGrowBy. The relays are counted one after another, not at one
    // instant.
    std::array<int, kRelays> rowCounts() const {
        std::array<int, kRelays> out{};
        for (int r = 0; r < kRelays; ++r)
            out[r] = rows(r);
        return out;
    }
    // The starting point of each test on this fixture: every relay has said online and its newest
    // reading carries its own current, so no relay is mixed up with another.
    bool allOnlineWithTheirValues() const {
        for (int r = 0; r < kRelays; ++r)
            if (lastStatus(r) != "online" || !showsItsCurrent(r))
                return false;
        return true;
    }

    // Members are destroyed in reverse order: first the vxctl process, then the folder it writes
    // into, the simulators it reads, the subscriber and last the broker. Keep vxctl at the end.
    MqttBroker broker;
    std::unique_ptr<MqttSubscriber> subscriber;
    std::unique_ptr<SimProcess> sims[kRelays];
    QTemporaryDir dir;
    QProcess vxctl;
};

TEST_F(ThreeRelays, EachPublishesItsOwnRegistersAndLogsIntoItsOwnFolder) {
    ASSERT_TRUE(waitUntil([&] { return allOnlineWithTheirValues(); }, 60s));
    for (int r = 0; r < kRelays; ++r) {
        // One copy per relay, so that all the checks look at the same reading.
        const QJsonObject s = lastState(r);
        EXPECT_EQ(s["device"].toString(), kLabels[r]);
        EXPECT_TRUE(QDateTime::fromString(s["time"].toString(), Qt::ISODate).isValid());
        EXPECT_EQ(s["values"]["phacur"]["unit"].toString(), "A");
        EXPECT_EQ(s["values"]["device_version"]["value"].toInt(), 14);
        EXPECT_EQ(s["values"]["freq"]["unit"].toString(), "Hz");
        // The time of a reading stands beside "values" at the top level and is not repeated as one
        // of them.
        EXPECT_FALSE(s["values"].toObject().contains("Time"));
    }
    // The empty braces are a baseline of zeros: at least two rows for each relay, counted from an
    // empty folder.
    ASSERT_TRUE(waitUntil([&] { return allRowsGrowBy({}, 2); }, 60s, 100ms));

    // The stop event is looked for as the last row, so vxctl must have ended before the databases
    // are read.
    vxctl.terminate();
    ASSERT_TRUE(vxctl.waitForFinished(30'000));
    EXPECT_EQ(vxctl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vxctl.exitCode(), 0);
    for (int r = 0; r < kRelays; ++r) {
        const QString file = databaseFile(r);
        ASSERT_FALSE(file.isEmpty()) << kLabels[r];
        // quote() writes text in quotation marks and a missing event as NULL. Without it a row
        // with no event would print an empty line, which sqlite() drops, and the list would no
        // longer show every row.
        const QStringList events = sqlite(file, "SELECT quote(Event) FROM VX742_table ORDER BY rowid");
        EXPECT_EQ(events.front(), "'EVENT_START'") << kLabels[r];
        EXPECT_EQ(events.back(), "'EVENT_STOP'") << kLabels[r];
        // DISTINCT folds equal values, so a single line of output means that every row holds this
        // relay's own current. A row from another relay would add a second line.
        EXPECT_EQ(sqlite(file, "SELECT DISTINCT printf('%.1f', phacur) FROM VX742_table"),
                  QStringList{kCurrentText[r]});
        // The subscriber receives the message on its own connection, which may be after vxctl has
        // ended, so this is waited for as well.
        EXPECT_TRUE(waitUntil([&] { return lastStatus(r) == "offline"; }, 30s)) << kLabels[r];
    }
    // A new subscriber is told the retained status.
    MqttSubscriber late(broker.port());
    ASSERT_TRUE(waitUntil([&] { return late.count(topic(0, "status")) > 0; }, 30s));
    EXPECT_EQ(late.on(topic(0, "status")).back().payload, "offline");
    EXPECT_TRUE(late.on(topic(0, "status")).back().retained);
}

TEST_F(ThreeRelays, AlarmsArePublishedAsTheyRiseAndClear) {
    ASSERT_TRUE(waitUntil([&] { return allOnlineWithTheirValues(); }, 60s));
    // Finds the first alarm message of relay 1 whose given list, "risen" or "cleared", names the
    // bit; an empty object when there is none. It searches all messages and not just the newest,
    // so a later message cannot hide the one looked for.
    const auto alarmWith = [&](const char* list, int bit) {
        for (const auto& m : subscriber->on(topic(1, "alarms")))
            for (const QJsonValue a : json(m)[list].toArray())
                if (a["bit"].toInt() == bit)
                    return json(m);
        return QJsonObject();
    };
    // Only relay 1 gets an alarm; the other two serve as the control at the end.
    ASSERT_EQ(sims[1]->command("alarm 3 on"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !alarmWith("risen", 3).isEmpty(); }, 60s));
    const QJsonObject risen = alarmWith("risen", 3);
    EXPECT_EQ(risen["device"].toString(), kLabels[1]);
    // "active" is the whole set after the change, while "risen" holds only what is new. Here both
    // have the one alarm.
    EXPECT_EQ(risen["active"].toArray().size(), 1);
    EXPECT_FALSE(risen["risen"][0]["name"].toString().isEmpty());

    ASSERT_EQ(sims[1]->command("alarm 3 off"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !alarmWith("cleared", 3).isEmpty(); }, 60s));
    // With its only alarm gone, the message that reports the clearing carries an empty active set.
    EXPECT_TRUE(alarmWith("cleared", 3)["active"].toArray().isEmpty());
    // Nothing rose on the other relays.
    EXPECT_EQ(subscriber->count(topic(0, "alarms")), 0u);
    // Checked only after relay 1 has gone through both changes, so the others have had the same
    // time to publish something wrong.
    EXPECT_EQ(subscriber->count(topic(2, "alarms")), 0u);
}

// A subscriber that comes late is told at once what the last reading was and which alarms are active.
TEST_F(ThreeRelays, ANewSubscriberGetsTheRetainedStateAndActiveAlarmsAtOnce) {
    ASSERT_TRUE(waitUntil([&] { return allOnlineWithTheirValues(); }, 60s));
    ASSERT_EQ(sims[1]->command("alarm 3 on"), "ok");
    // The bits in the newest active set that the given subscriber holds. No message and an empty
    // set both give an empty list, so where the difference matters the message count is checked
    // too.
    const auto activeBits = [&](const MqttSubscriber& s) {
        QList<int> bits;
        const auto messages = s.on(topic(1, "alarms/active"));
        if (!messages.empty())
            for (const QJsonValue a : json(messages.back())["active"].toArray())
                bits << a["bit"].toInt();
        return bits;
    };
    // The broker must already hold the set with bit 3 before the late subscriber joins. Otherwise
    // that one could be given the earlier, empty set first.
    ASSERT_TRUE(waitUntil([&] { return activeBits(*subscriber) == QList<int>{3}; }, 60s));

    MqttSubscriber late(broker.port());
    // Retained messages come with the subscription: no reading needs to pass first.
    ASSERT_TRUE(waitUntil(
        [&] { return late.count(topic(1, "state")) > 0 && late.count(topic(1, "alarms/active")) > 0; }, 30s));
    // The first message on the topic is the retained one; readings published afterwards arrive as
    // live messages without the flag.
    const auto state = late.on(topic(1, "state")).front();
    EXPECT_TRUE(state.retained);
    EXPECT_EQ(json(state)["device"].toString(), kLabels[1]);
    EXPECT_TRUE(late.on(topic(1, "alarms/active")).front().retained);
    EXPECT_EQ(activeBits(late), QList<int>{3});
    // The others hold an empty set, not nothing.
    ASSERT_TRUE(waitUntil([&] { return late.count(topic(0, "alarms/active")) > 0; }, 30s));
    EXPECT_TRUE(json(late.on(topic(0, "alarms/active")).front())["active"].toArray().isEmpty());
}

// A crash, not a stop: the broker's last will says offline for every relay.
TEST_F(ThreeRelays, KilledHardEachRelayGoesOfflineByTheWill) {
    ASSERT_TRUE(waitUntil([&] { return allOnlineWithTheirValues(); }, 60s));
    const pid_t parent = pid_t(vxctl.processId());
    // The list must be read while the parent lives, since it comes from the parent's entry in
    // /proc. Each relay has its own TCP address and so its own worker.
    const std::vector<pid_t> workers = childrenOf(parent);
    // SIGKILL cannot be caught, so no process gets to publish "offline" itself. The parent has to
    // go as well, because it starts ended workers again.
    ASSERT_EQ(workers.size(), std::size_t(kRelays));
    for (pid_t w : workers)
        ::kill(w, SIGKILL);
    ::kill(parent, SIGKILL);
    // Lets QProcess notice the end, so that TearDown finds nothing running.
    vxctl.waitForFinished(30'000);
    for (int r = 0; r < kRelays; ++r)
        EXPECT_TRUE(waitUntil([&] { return lastStatus(r) == "offline"; }, 60s)) << kLabels[r];
}

// Logging goes on while the broker is away, and publishing resumes by itself when it is back.
TEST_F(ThreeRelays, ABrokerStoppedAndRestartedCostsNoRowsAndPublishingResumes) {
    ASSERT_TRUE(waitUntil([&] { return allOnlineWithTheirValues(); }, 60s));
    broker.stop();
    // Counted after the broker has stopped, so the three further rows of each relay are written
    // without it.
    const auto before = rowCounts();
    ASSERT_TRUE(waitUntil([&] { return allRowsGrowBy(before, 3); }, 60s, 100ms));

    ASSERT_TRUE(broker.start());
    // A new subscriber starts with no messages, so whatever it counts came after the restart. The
    // old one still holds everything from before.
    MqttSubscriber fresh(broker.port());
    ASSERT_TRUE(waitUntil([&] { return fresh.connected(); }, 30s));
    for (int r = 0; r < kRelays; ++r) {
        // Two, because a retained message is handed over once per subscription: the second state
        // must be newly published.
        EXPECT_TRUE(waitUntil([&] { return fresh.count(topic(r, "state")) >= 2; }, 90s)) << kLabels[r];
        EXPECT_TRUE(waitUntil([&] { return fresh.count(topic(r, "status")) > 0; }, 30s)) << kLabels[r];
        EXPECT_EQ(fresh.on(topic(r, "status")).back().payload, "online") << kLabels[r];
    }
    // Publishing resumed in the same vxctl process; nothing here started it again.
    EXPECT_EQ(vxctl.state(), QProcess::Running);
}

// A relay that stops answering costs the others nothing: they keep publishing good readings and logging.
TEST_F(ThreeRelays, ASilentRelayDoesNotHoldUpTheOthers) {
    ASSERT_TRUE(waitUntil([&] { return allOnlineWithTheirValues(); }, 60s));
    ASSERT_EQ(sims[0]->command("fault silent on"), "ok");
    // The link changes only with a reading that has met the silence, so this is waited for and not
    // read at once.
    ASSERT_TRUE(waitUntil([&] { return lastState(0)["link"].toString() == "failing"; }, 60s));
    // What was not read is null, never the value kept from before nor a zero; each keeps its unit. The
    // reading during which the relay fell silent may have read some entries well: the ones after it.
    const auto failingStates = [&] {
        std::vector<QJsonObject> out;
        for (const auto& m : subscriber->on(topic(0, "state")))
            if (json(m)["link"].toString() == "failing")
                out.push_back(json(m));
        return out;
    };
    // At least two, so that the loop below, which begins at index 1, has a reading to check.
    ASSERT_TRUE(waitUntil([&] { return failingStates().size() >= 2; }, 90s));
    const std::vector<QJsonObject> failing = failingStates();
    for (std::size_t i = 1; i < failing.size(); ++i)
        for (const char* column : {"phacur", "enapower", "freq"}) {
            EXPECT_TRUE(failing[i]["values"][column]["value"].isNull()) << column << " in reading " << i;
            EXPECT_FALSE(failing[i]["values"][column]["unit"].toString().isEmpty()) << column;
        }
    const std::size_t silentStates = subscriber->count(topic(0, "state"));
    // Slot 0 is only a filler for the silent relay, so that the index stays the relay's number,
    // here and in rowsBefore.
    const std::size_t states[] = {0, subscriber->count(topic(1, "state")),
                                  subscriber->count(topic(2, "state"))};
    const int rowsBefore[] = {0, rows(1), rows(2)};
    // Five more good readings of each answering relay, while the silent one is still being asked.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Both must advance by five from their own baseline. A total over the two would hide
            // one that stands still behind one that runs.
            return subscriber->count(topic(1, "state")) >= states[1] + 5 &&
                   subscriber->count(topic(2, "state")) >= states[2] + 5;
        },
        90s));
    for (int r = 1; r < kRelays; ++r) {
        EXPECT_TRUE(showsItsCurrent(r)) << kLabels[r];
        // Four and not five: rows and state messages are counted at different moments, so a row is
        // left as slack.
        EXPECT_GE(rows(r), rowsBefore[r] + 4) << kLabels[r];
    }
    EXPECT_EQ(lastState(0)["link"].toString(), "failing");
    EXPECT_EQ(lastStatus(0), "online"); // the program runs: only its device is silent
    // Its readings go on, each waiting out its time-outs, and say so.
    ASSERT_TRUE(waitUntil([&] { return subscriber->count(topic(0, "state")) > silentStates; }, 90s));
    EXPECT_EQ(lastState(0)["link"].toString(), "failing");
}

} // namespace

namespace {

// The password reaches the broker from a file or from the environment, never from the command line.
TEST(MqttLogin, ThePasswordComesFromAFileOrTheEnvironment) {
    // The login has to be set before the broker starts, and the test's own subscriber must log in
    // too.
    MqttBroker broker;
    ASSERT_TRUE(broker.requireLogin("plant", "s3cret word"));
    ASSERT_TRUE(broker.start());
    MqttSubscriber subscriber(broker.port(), "plant", "s3cret word");
    ASSERT_TRUE(waitUntil([&] { return subscriber.connected(); }, 30s));
    SimProcess sim;
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath("password");
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file ends with a newline, as one written by an editor or echo does. The login succeeds
    // only if that newline is not taken as part of the password.
    file.write("s3cret word\n");
    file.close();

    // Each case has its own label and thereby its own status topic, so the second run cannot pass
    // on a message of the first.
    const struct {
        const char* label;
        bool fromFile;
    } cases[] = {{"by-file", true}, {"by-environment", false}};
    for (const auto& c : cases) {
        QStringList args{
            "watch",  "--count",    "2",
            "--mqtt", broker.url(), "--mqtt-user",
            "plant",  "--device",   QStringLiteral("%1,tcp=127.0.0.1:%2").arg(c.label).arg(sim.tcpPort())};
        // Begins with the test's own environment, so the child keeps what it needs to run. The
        // password is added to the child's copy only, not to the test process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.fromFile)
            args << "--mqtt-password-file" << passwordFile;
        else
            env.insert("VXCTL_MQTT_PASSWORD", "s3cret word");
        QProcess vxctl;
        vxctl.setProcessEnvironment(env);
        vxctl.start(QStringLiteral(VXCTL_PATH), args);
        const std::string status = std::string("vx742/") + c.label + "/status";
        EXPECT_TRUE(waitUntil([&] { return subscriber.count(status) > 0; }, 60s)) << c.label;
        // The first status, not the newest: after two readings the run is over and another status
        // may already have followed.
        EXPECT_EQ(subscriber.on(status).front().payload, "online") << c.label;
        EXPECT_TRUE(vxctl.waitForFinished(60'000)) << c.label;
        EXPECT_EQ(vxctl.exitCode(), 0) << c.label;
    }
}

} // namespace

namespace {

// Two relays at units 1 and 2 on one serial line take turns on it from one worker; a third address on
// the line has no device, which costs the others nothing but its failed connect.
class SharedSerialLineOfEachFraming : public ::testing::TestWithParam<vxtest::SimOptions::Link> {};

// Runs once for each serial framing. A single simulator answers for units 1 and 2 on the same
// line, while nothing answers for unit 3. The good units have to publish and log in full although
// the third fails, and that failure must still show in the status, on standard error and in the
// exit code.
TEST_P(SharedSerialLineOfEachFraming, UnitsTakeTurnsAndEachLogsAndPublishes) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttSubscriber subscriber(broker.port());
    ASSERT_TRUE(waitUntil([&] { return subscriber.connected(); }, 30s));
    vxtest::SimOptions opts;
    // The simulator and vxctl must use the same framing, so the parameter also chooses between
    // --ascii and --rtu below.
    opts.link = GetParam();
    opts.extraArgs = {"--also-unit", "2"};
    SimProcess sim(opts);
    sim.set(150, 0);
    // Set once, and expected from both units: 44 tenths is the "4.4" that goodStates looks for.
    sim.set(100, 44);
    QTemporaryDir dir;
    const QString line = QString::fromStdString(sim.serialPath());
    QProcess vxctl;
    // Forwards standard output only. Standard error stays with QProcess, to be read after the end.
    vxctl.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    vxctl.start(QStringLiteral(VXCTL_PATH),
                {"log", "--period", "1", "--folder", dir.path(),
                 opts.link == vxtest::SimOptions::Link::SerialAscii ? "--ascii" : "--rtu", "--mqtt",
                 broker.url(), "--device", "first,serial=" + line + ",unit=1", "--device",
                 "second,serial=" + line + ",unit=2", "--device", "absent,serial=" + line + ",unit=3"});
    ASSERT_TRUE(vxctl.waitForStarted(10'000));
    // Counts the readings of one device that have a good link and the expected current. Failed
    // readings are passed over, so the wait below asks for progress and not for an unbroken run.
    const auto goodStates = [&](const char* label) {
        std::size_t n = 0;
        for (const auto& m : subscriber.on(std::string("vx742/") + label + "/state")) {
            const QJsonObject s = json(m);
            if (s["link"].toString() == "ok" &&
                s["values"]["phacur"]["value"].toVariant().toString() == "4.4")
                ++n;
        }
        return n;
    };
    // Three good readings from each unit: one that kept the line to itself would leave the other
    // below that.
    EXPECT_TRUE(waitUntil([&] { return goodStates("first") >= 3 && goodStates("second") >= 3; }, 90s));
    EXPECT_EQ(subscriber.count("vx742/absent/state"), 0u);
    // Said offline, though its line-mates keep the worker running.
    EXPECT_TRUE(waitUntil([&] { return subscriber.count("vx742/absent/status") > 0; }, 30s));
    EXPECT_EQ(subscriber.on("vx742/absent/status").back().payload, "offline");
    vxctl.terminate();
    ASSERT_TRUE(vxctl.waitForFinished(30'000));
    EXPECT_EQ(vxctl.exitCode(), 1); // the absent unit could not be connected
    EXPECT_TRUE(QString::fromUtf8(vxctl.readAllStandardError()).contains("Error identification device"));
    for (const char* label : {"first", "second"}) {
        const QDir folder(dir.filePath(label));
        const QStringList files = folder.entryList({"VX742_db(*).mdb"}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << label;
        const QStringList events =
            sqlite(folder.filePath(files.front()), "SELECT quote(Event) FROM VX742_table ORDER BY rowid");
        // At least the start event, one reading and the stop event.
        ASSERT_GE(events.size(), 3) << label;
        EXPECT_EQ(events.front(), "'EVENT_START'") << label;
        EXPECT_EQ(events.back(), "'EVENT_STOP'") << label;
    }
}

// linkLabel turns the framing into the last part of the test's name, so a failure says which
// framing it was.
INSTANTIATE_TEST_SUITE_P(Framings, SharedSerialLineOfEachFraming,
                         ::testing::Values(vxtest::SimOptions::Link::SerialRtu,
                                           vxtest::SimOptions::Link::SerialAscii),
                         [](const auto& info) { return vxtest::linkLabel(info.param); });

} // namespace

namespace {

// mqtts:// speaks TLS and checks the broker's certificate against --mqtt-ca.
TEST(MqttTls, PublishesThroughATlsListener) {
    MqttBroker broker;
    // Has to come before start(). It also makes the authority whose file is passed to --mqtt-ca
    // below.
    ASSERT_TRUE(broker.addTlsListener()) << "the openssl tool made no certificates";
    ASSERT_TRUE(broker.start());
    // The subscriber uses the broker's plain port while vxctl uses the TLS one. A message that
    // arrives has therefore gone in through TLS and out through the other listener.
    MqttSubscriber subscriber(broker.port());
    ASSERT_TRUE(waitUntil([&] { return subscriber.connected(); }, 30s));
    SimProcess sim;
    QProcess vxctl;
    vxctl.start(QStringLiteral(VXCTL_PATH),
                {"watch", "--count", "3", "--mqtt",
                 QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.tlsPort()), "--mqtt-ca", broker.caFile(),
                 "--device", QStringLiteral("tls,tcp=127.0.0.1:%1").arg(sim.tcpPort())});
    EXPECT_TRUE(waitUntil([&] { return subscriber.count("vx742/tls/state") > 0; }, 60s));
    EXPECT_EQ(json(subscriber.on("vx742/tls/state").front())["device"].toString(), "tls");
    // With --count 3 the run ends by itself; no terminate() is needed.
    EXPECT_TRUE(vxctl.waitForFinished(60'000));
    EXPECT_EQ(vxctl.exitCode(), 0);
}

} // namespace

namespace {

// What a process wrote into a file so far (its standard error, sent there).
QString fileText(const QString& path) {
    // Opens the file anew at each call, so a polling caller sees what was added since. A file that
    // does not exist yet reads as empty text.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The kernel separates the arguments with zero bytes. They become spaces here, so that the result
// can be searched and printed as one text. A process that is gone gives an empty string.
QString commandLineOf(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().replace('\0', ' ')) : QString();
}

// A relay that does not answer when the service starts and one whose worker is killed are both started
// again after a back-off, said on standard error, and logged and published once they can be.
TEST(Supervisor, AnEndedWorkerIsStartedAgainAndItsDeviceLoggedOnceItAnswers) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    MqttSubscriber subscriber(broker.port());
    ASSERT_TRUE(waitUntil([&] { return subscriber.connected(); }, 30s));
    // Two currents that differ, 8.1 and 9.2, so a reading or a row can be told to belong to its
    // own relay.
    SimProcess late, steady;
    late.set(150, 0);
    late.set(100, 81);
    steady.set(150, 0);
    steady.set(100, 92);
    ASSERT_EQ(late.command("fault silent on"), "ok"); // still booting
    QTemporaryDir dir;
    // Standard error goes into a file so that it can be searched again and again while vxctl runs;
    // reading it from the pipe would use it up.
    const QString errors = dir.filePath("stderr");
    QProcess vxctl;
    vxctl.setStandardErrorFile(errors);
    // The short time-out and the single retry make the first connect to the silent relay fail
    // soon, so its worker ends and the back-off begins.
    vxctl.start(QStringLiteral(VXCTL_PATH),
                {"log", "--period", "1", "--folder", dir.filePath("db"), "--timeout", "100", "--retries", "1",
                 "--mqtt", broker.url(), "--device",
                 QStringLiteral("late,tcp=127.0.0.1:%1").arg(late.tcpPort()), "--device",
                 QStringLiteral("steady,tcp=127.0.0.1:%1").arg(steady.tcpPort())});
    ASSERT_TRUE(vxctl.waitForStarted(10'000));
    // Adds 1 for each message with a good link and the given current: the comparison is a bool and
    // counts as 0 or 1.
    const auto goodStates = [&](const char* label, const char* current) {
        std::size_t n = 0;
        for (const auto& m : subscriber.on(std::string("vx742/") + label + "/state")) {
            const QJsonObject s = json(m);
            n += s["link"].toString() == "ok" &&
                 s["values"]["phacur"]["value"].toVariant().toString() == current;
        }
        return n;
    };
    const auto lastStatus = [&](const char* label) {
        const auto m = subscriber.on(std::string("vx742/") + label + "/status");
        return m.empty() ? std::string() : m.back().payload;
    };

    // The lines that begin with the bare label are about the worker as a process; the one with the
    // label in brackets, checked next, gives the reason.
    ASSERT_TRUE(waitUntil(
        [&] { return fileText(errors).contains("late: ended with exit code 1; starting it again in 1 s"); },
        60s))
        << fileText(errors).toStdString();
    EXPECT_TRUE(fileText(errors).contains("[late] Error identification device"))
        << fileText(errors).toStdString();
    // Said offline while its worker is not running, though nothing was ever read from it.
    EXPECT_TRUE(waitUntil([&] { return lastStatus("late") == "offline"; }, 60s));
    // A status without a state: no reading was ever made, so none may be published.
    EXPECT_EQ(subscriber.count("vx742/late/state"), 0u);

    ASSERT_EQ(late.command("fault silent off"), "ok"); // booted
    EXPECT_TRUE(waitUntil([&] { return goodStates("late", "8.1") >= 2; }, 120s))
        << fileText(errors).toStdString();
    EXPECT_EQ(lastStatus("late"), "online");
    EXPECT_TRUE(fileText(errors).contains("late: started again"));

    // The worker must have done its job before it is killed, so that what follows is a recovery
    // and not a first start.
    ASSERT_TRUE(waitUntil([&] { return goodStates("steady", "9.2") >= 1; }, 60s));
    pid_t steadyWorker = -1;
    // Each worker's command line names its own device. Only the children are searched, because the
    // parent's command line names both.
    for (pid_t child : childrenOf(pid_t(vxctl.processId())))
        if (commandLineOf(child).contains("steady,tcp="))
            steadyWorker = child;
    // This must stay ahead of the kill: with pid -1, kill() signals every process the user is
    // allowed to signal.
    ASSERT_GT(steadyWorker, 0);
    ASSERT_EQ(::kill(steadyWorker, SIGKILL), 0);
    ASSERT_TRUE(waitUntil(
        [&] { return fileText(errors).contains("steady: killed by signal SIGKILL; starting it again in"); },
        60s))
        << fileText(errors).toStdString();
    // Counted once the death has been reported, so that the two further readings have to come from
    // the worker started in its place.
    const std::size_t before = goodStates("steady", "9.2");
    EXPECT_TRUE(waitUntil([&] { return goodStates("steady", "9.2") >= before + 2; }, 120s))
        << fileText(errors).toStdString();
    EXPECT_TRUE(waitUntil([&] { return lastStatus("steady") == "online"; }, 30s));

    vxctl.terminate();
    ASSERT_TRUE(vxctl.waitForFinished(30'000));
    EXPECT_EQ(vxctl.exitCode(), 0) << fileText(errors).toStdString(); // each worker's last run ended well
    // Still one file per device, although each worker was started more than once: the new run goes
    // on in the database that is there.
    for (const char* label : {"late", "steady"}) {
        const QDir folder(dir.filePath(QStringLiteral("db/%1").arg(label)));
        const QStringList files = folder.entryList({"VX742_db(*).mdb"}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << label;
        const QStringList currents =
            sqlite(folder.filePath(files.front()), "SELECT DISTINCT printf('%.1f', phacur) FROM VX742_table");
        // The label is turned into a std::string because comparing two char pointers would compare
        // addresses and not text. One distinct value means that no row without a proper reading
        // got in.
        EXPECT_EQ(currents, QStringList{label == std::string("late") ? "8.1" : "9.2"}) << label;
    }
}

// A broker that never takes the connection is said on standard error with the device's label, once, and
// the run ends with a failure.
TEST(MqttRefusal, AWrongPasswordCaOrHostNameIsSaidWithTheLabelAndFailsTheRun) {
    // One broker serves all three cases, with a login, a plain port and a TLS port. In the two TLS
    // cases the password is wrong too, but the handshake comes before the login, so TLS is what
    // gets reported.
    MqttBroker broker;
    ASSERT_TRUE(broker.requireLogin("plant", "right"));
    ASSERT_TRUE(broker.addTlsListener()) << "the openssl tool made no certificates";
    ASSERT_TRUE(broker.start());
    MqttBroker stranger; // never started: only its own authority
    ASSERT_TRUE(stranger.addTlsListener());
    SimProcess sim;
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath("password");
    {
        // The inner block closes the file, and so writes it out, before vxctl reads it.
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("wrong\n");
    }
    // Each case breaks one thing. "wrong-ca" has the right address but an authority that did not
    // sign the broker's certificate; "wrong-host" has the right authority but asks for localhost,
    // a name the certificate must not match.
    const struct {
        const char* label;
        QString url;
        QString ca;
        const char* said;
    } cases[] = {
        {"wrong-password", broker.url(), QString(), "refused the connection"},
        {"wrong-ca", QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.tlsPort()), stranger.caFile(),
         "TLS failed"},
        {"wrong-host", QStringLiteral("mqtts://localhost:%1").arg(broker.tlsPort()), broker.caFile(),
         "TLS failed"},
    };
    for (const auto& c : cases) {
        QStringList args{
            "watch",       "--mqtt",   c.url,
            "--mqtt-user", "plant",    "--mqtt-password-file",
            passwordFile,  "--device", QStringLiteral("%1,tcp=127.0.0.1:%2").arg(c.label).arg(sim.tcpPort())};
        if (!c.ca.isEmpty())
            args << "--mqtt-ca" << c.ca;
        // One file per case, so that counting the line is not disturbed by another run.
        const QString errors = dir.filePath(QStringLiteral("%1.stderr").arg(c.label));
        QProcess vxctl;
        vxctl.setStandardErrorFile(errors);
        vxctl.setStandardOutputFile(QProcess::nullDevice());
        vxctl.start(QStringLiteral(VXCTL_PATH), args);
        ASSERT_TRUE(vxctl.waitForStarted(10'000));
        // For the last case this is "vxctl: [wrong-host] MQTT broker localhost:" followed by the
        // port and ": TLS failed".
        const QString line =
            QStringLiteral("vxctl: [%1] MQTT broker %2: %3")
                .arg(c.label, QUrl(c.url).host() + ':' + QString::number(QUrl(c.url).port()), c.said);
        EXPECT_TRUE(waitUntil([&] { return fileText(errors).contains(line); }, 60s))
            << c.label << "\n"
            << fileText(errors).toStdString();
        // There is no --count, so the watch would go on reading the relay without a broker. The
        // exit code is decided when it is stopped.
        vxctl.terminate();
        ASSERT_TRUE(vxctl.waitForFinished(30'000));
        // Read again after the end: the closing message is only written then, and the count below
        // must cover the whole run.
        const QString text = fileText(errors);
        EXPECT_EQ(vxctl.exitCode(), 1) << c.label << "\n" << text.toStdString();
        EXPECT_EQ(text.count(line), 1) << c.label << "\n" << text.toStdString(); // a change, not every retry
        EXPECT_TRUE(text.contains(QStringLiteral("[%1] MQTT broker").arg(c.label) + QStringLiteral(" ") +
                                  QUrl(c.url).host()))
            << c.label;
        EXPECT_TRUE(text.contains("never took the connection")) << c.label << "\n" << text.toStdString();
    }
}

// One serial line named by a symlink and by its target is one line: one worker, whose units take turns.
TEST(SharedSerialLine, ASymlinkAndItsTargetGetOneWorker) {
    // Both units live in one simulator on one line. Two workers would each open that line and talk
    // across each other.
    vxtest::SimOptions opts;
    opts.link = vxtest::SimOptions::Link::SerialAscii;
    opts.extraArgs = {"--also-unit", "2"};
    SimProcess sim(opts);
    QTemporaryDir dir;
    const QString target = QString::fromStdString(sim.serialPath());
    const QString byId = dir.filePath("usb-relay-if00-port0");
    // link() makes a symbolic link named byId that points to the target. The two names differ as
    // text, so comparing the paths as given would not find them equal.
    ASSERT_TRUE(QFile::link(target, byId));
    const QString out = dir.filePath("stdout");
    QProcess vxctl;
    vxctl.setStandardOutputFile(out);
    vxctl.setStandardErrorFile(dir.filePath("stderr"));
    vxctl.start(QStringLiteral(VXCTL_PATH),
                {"watch", "--csv", "--interval", "0.5", "--ascii", "--device",
                 "by-id,serial=" + byId + ",unit=1", "--device", "by-name,serial=" + target + ",unit=2"});
    ASSERT_TRUE(vxctl.waitForStarted(10'000));
    // Counts the rows of one device whose third field, index 2, is "ok". The comma after the label
    // keeps a longer label with the same beginning from matching.
    const auto goodRows = [&](const QString& label) {
        int n = 0;
        for (const QString& row : fileText(out).split('\n'))
            n += row.startsWith(label + ",") && row.section(',', 2, 2) == "ok";
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return goodRows("by-id") >= 3 && goodRows("by-name") >= 3; }, 90s))
        << fileText(out).toStdString() << fileText(dir.filePath("stderr")).toStdString();
    // Asked while vxctl still runs, and after both devices have given good rows, so the one child
    // must be serving both.
    EXPECT_EQ(childrenOf(pid_t(vxctl.processId())).size(), 1u);
    vxctl.terminate();
    ASSERT_TRUE(vxctl.waitForFinished(30'000));
    EXPECT_EQ(vxctl.exitCode(), 0) << fileText(dir.filePath("stderr")).toStdString();
}

} // namespace
