// The retained link topic of vxctl through the real Mosquitto broker, with the simulator on a
// pseudo-terminal as the relay: a checksum fault shows as checksum errors and nothing else, and a
// subscriber that comes late is told the counts at once.
#include "mqtt_broker.h"
#include "sim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vxtest::MqttBroker;
using vxtest::MqttSubscriber;
using vxtest::SimOptions;
using vxtest::SimProcess;
using vxtest::waitUntil;

// One level per part: the middle one is the device label given to --device below, so the two must
// change together.
const std::string kTopic = "vx742/line-3/link";

// A payload that is not a JSON object comes back as an empty object, whose fields then read as 0,
// empty text or false.
QJsonObject json(const vxtest::MqttMessage& m) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
}

// Adds up the counts under "exceptions" whatever their keys are; when that object is missing the
// sum is 0.
qint64 exceptionTotal(const QJsonObject& counts) {
    qint64 n = 0;
    for (const QJsonValue v : counts["exceptions"].toObject())
        n += v.toInteger();
    return n;
}

// requests = answered + every failure kind.
void expectKindsAddUp(const QJsonObject& c) {
    // The whole-run counts and "last_minute" use the same keys, so both go through this check. A
    // missing key counts as 0.
    EXPECT_EQ(c["requests"].toInteger(), c["answered"].toInteger() + c["timeouts"].toInteger() +
                                             c["checksum_errors"].toInteger() + exceptionTotal(c) +
                                             c["wrong_unit"].toInteger() + c["other_errors"].toInteger())
        << QJsonDocument(c).toJson().toStdString();
}

TEST(LinkTopic, AChecksumFaultShowsAsChecksumErrorsOnlyAndTheTopicIsRetained) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << "mosquitto missing or not starting: scripts/install-deps.sh installs it";
    MqttSubscriber subscriber(broker.port());
    ASSERT_TRUE(waitUntil([&] { return subscriber.connected(); }, 30s));
    SimOptions options;
    // The fault needs framing that carries a checksum, which a serial RTU frame does.
    options.link = SimOptions::Link::SerialRtu;
    SimProcess sim(options);

    QProcess vxctl;
    vxctl.setProcessChannelMode(QProcess::ForwardedChannels);
    vxctl.start(QStringLiteral(VXCTL_PATH),
                {"watch", "--interval", "0.5", "--timeout", "50", "--mqtt", broker.url(), "--device",
                 QStringLiteral("line-3,serial=%1").arg(QString::fromStdString(sim.serialPath()))});
    ASSERT_TRUE(vxctl.waitForStarted(10'000));
    // Looks up the newest message at each call, so two calls may see different messages. Checks
    // that belong together work on one copy, as with first and faulty.
    const auto last = [&] {
        const auto messages = subscriber.on(kTopic);
        return messages.empty() ? QJsonObject() : json(messages.back());
    };

    ASSERT_TRUE(waitUntil([&] { return last()["answered"].toInteger() > 0; }, 60s));
    const QJsonObject first = last();
    EXPECT_EQ(first["device"].toString(), "line-3");
    EXPECT_FALSE(first["time"].toString().isEmpty());
    EXPECT_TRUE(first["response_ms"].toObject()["median"].isDouble());
    EXPECT_TRUE(first["last_minute"].isObject());
    expectKindsAddUp(first);

    ASSERT_EQ(sim.command("fault checksum on"), "ok");
    // A message published at least one period after the fault began.
    ASSERT_TRUE(waitUntil(
        [&] { return last()["last_minute"].toObject()["checksum_errors"].toInteger() >= 20; }, 60s));
    // One snapshot for all the checks below: the counts go on rising while they run.
    const QJsonObject faulty = last();
    expectKindsAddUp(faulty);
    expectKindsAddUp(faulty["last_minute"].toObject());
    EXPECT_EQ(faulty["timeouts"].toInteger(), 0);
    EXPECT_EQ(exceptionTotal(faulty), 0);
    EXPECT_EQ(faulty["wrong_unit"].toInteger(), 0);
    EXPECT_EQ(faulty["other_errors"].toInteger(), 0);
    EXPECT_LE(faulty["last_minute"].toObject()["window_s"].toInteger(), 60);

    // Joins while vxctl is still publishing. The broker hands over the retained message first and
    // later ones arrive as live messages without the flag, hence front() and not back().
    MqttSubscriber late(broker.port());
    ASSERT_TRUE(waitUntil([&] { return late.count(kTopic) > 0; }, 30s));
    EXPECT_TRUE(late.on(kTopic).front().retained);

    vxctl.terminate();
    EXPECT_TRUE(vxctl.waitForFinished(30'000));
}

} // namespace
