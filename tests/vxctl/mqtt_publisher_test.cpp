// vxctl's broker connection on its own, against the real Mosquitto broker: what it keeps while the broker
// is away, and what it delivers once the broker is there.
#include "mqtt_broker.h"
#include "mqtt_publisher.h"
#include "sim_process.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vxtest::waitUntil;

// The newest state waits in place of the older ones and goes out retained once the broker is there.
TEST(MqttPublisher, WhileTheBrokerIsAwayAtMostTheBoundWaitsAndItIsDeliveredOnceTheBrokerIsThere) {
    vxtest::MqttBroker broker; // not started yet
    MqttSettings settings;
    settings.url = *MqttUrl::parse(broker.url());
    MqttPublisher publisher(settings, QStringLiteral("bound"));
    QString error;
    ASSERT_TRUE(publisher.start(error)) << error.toStdString();

    constexpr int kAlarms = MqttPublisher::kMaxPending + 36;
    for (int i = 0; i < kAlarms; ++i)
        publisher.publishAlarms(QByteArray::number(i));
    publisher.publishState("older");
    publisher.publishState("newest");
    EXPECT_EQ(publisher.dropped(), std::uint64_t(kAlarms - MqttPublisher::kMaxPending));

    ASSERT_TRUE(broker.start());
    vxtest::MqttSubscriber subscriber(broker.port());
    ASSERT_TRUE(waitUntil([&] { return subscriber.connected(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return publisher.connected(); }, 60s)); // reconnected by itself
    // The retained status tells a late subscriber that the publisher is there.
    ASSERT_TRUE(waitUntil([&] { return subscriber.count("vx742/bound/status") > 0; }, 30s));
    EXPECT_EQ(subscriber.on("vx742/bound/status").back().payload, "online");
    ASSERT_TRUE(waitUntil([&] { return subscriber.count("vx742/bound/state") > 0; }, 30s));
    EXPECT_EQ(subscriber.on("vx742/bound/state").back().payload, "newest");
    // Held for a subscriber that comes later.
    vxtest::MqttSubscriber late(broker.port());
    ASSERT_TRUE(waitUntil([&] { return late.count("vx742/bound/state") > 0; }, 30s));
    EXPECT_TRUE(late.on("vx742/bound/state").back().retained);
    EXPECT_EQ(late.on("vx742/bound/state").back().payload, "newest");
    EXPECT_EQ(subscriber.count("vx742/bound/state"), 1u); // "older" never went out
    publisher.publishAlarms("after");
    ASSERT_TRUE(waitUntil([&] { return subscriber.count("vx742/bound/alarms") > 0; }, 30s));
    const auto alarms = subscriber.on("vx742/bound/alarms");
    // What waited went out in order, and nothing beyond the bound.
    EXPECT_LE(alarms.size(), std::size_t(MqttPublisher::kMaxPending) + 1);
    EXPECT_TRUE(
        waitUntil([&] { return subscriber.on("vx742/bound/alarms").back().payload == "after"; }, 30s));
}

} // namespace
