// Home Assistant discovery through the real Mosquitto broker: vxctl log --mqtt-discovery against the
// simulator, and a subscriber on the discovery prefix. Every config is checked against Home Assistant's
// MQTT discovery schema (the keys an entity needs, the device and state classes it allows, the units
// each device class takes) and against the state message it reads.
#include "mqtt_broker.h"
#include "sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using namespace std::chrono_literals;
using vxtest::MqttBroker;
using vxtest::MqttMessage;
using vxtest::MqttSubscriber;
using vxtest::SimProcess;
using vxtest::waitUntil;

// The schema's sensor device classes that an electrical meter's quantities belong to, each with the
// units it takes.
const std::map<QString, QSet<QString>> kUnitsOfSensorClass = {
    {"apparent_power", {"mVA", "VA"}},
    {"current", {"A", "mA"}},
    {"duration", {"d", "h", "min", "s", "ms", "µs"}},
    {"energy",
     {"J", "kJ", "MJ", "GJ", "mWh", "Wh", "kWh", "MWh", "GWh", "TWh", "cal", "kcal", "Mcal", "Gcal"}},
    {"frequency", {"Hz", "kHz", "MHz", "GHz"}},
    {"power", {"mW", "W", "kW", "MW", "GW", "TW"}},
    {"power_factor", {"", "%"}},
    {"reactive_power", {"var", "kvar"}},
    {"voltage", {"V", "mV", "µV", "kV", "MV"}},
};
const QSet<QString> kStateClasses = {"measurement", "total", "total_increasing"};
const QSet<QString> kBinarySensorClasses = {"battery",
                                            "battery_charging",
                                            "carbon_monoxide",
                                            "cold",
                                            "connectivity",
                                            "door",
                                            "garage_door",
                                            "gas",
                                            "heat",
                                            "light",
                                            "lock",
                                            "moisture",
                                            "motion",
                                            "moving",
                                            "occupancy",
                                            "opening",
                                            "plug",
                                            "power",
                                            "presence",
                                            "problem",
                                            "running",
                                            "safety",
                                            "smoke",
                                            "sound",
                                            "tamper",
                                            "update",
                                            "vibration",
                                            "window"};

// The state message's words that are no measurement: lamps and alarms are read from the first two, the
// firmware version is the device's software version.
const QSet<QString> kWords = {"device_status", "device_errors", "device_version"};
// Binary sensors other than alarms, and the alarms whose keys run from alarm_0 to alarm_13.
// Together they make the 19 binary sensors that the tests expect next to one sensor for each
// quantity.
constexpr int kLamps = 5;
constexpr int kNamedAlarms = 14;

// A payload that is not a JSON object gives an empty object, so lookups in it come back undefined
// and the caller's expectation fails instead of crashing.
QJsonObject json(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// The column or word a value_template reads from the state message.
QString readsValue(const QString& valueTemplate) {
    // Takes phacur out of value_json['values']['phacur']['value']. A template of any other form
    // gives an empty string, and a key with a digit or capital does not match either.
    static const QRegularExpression source(
        QStringLiteral(R"(value_json\['values'\]\['([a-z_]+)'\]\['value'\])"));
    return source.match(valueTemplate).captured(1);
}

// The broker, the simulator and a subscriber on the discovery prefix and on the relay's own topics;
// vxctl is started by each test with its own options.
class Discovery : public ::testing::Test {
  protected:
    // Topics keep the label as it is, while the node id has its dot replaced: feeder.1 becomes the
    // feeder_1 inside vx742_feeder_1_1.
    static constexpr const char* kLabel = "feeder.1";
    static constexpr const char* kNode = "vx742_feeder_1_1";

    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // a broker.
        ASSERT_TRUE(broker.start())
            << "mosquitto missing or not starting: scripts/install-deps.sh installs it";
        sim = std::make_unique<SimProcess>();
        // Read from the simulator itself, so that the sw_version in the configs is compared with
        // its source and not with a fixed number.
        firmware = sim->get(1);
    }

    // Runs after a failed assertion too. vxctl is first asked to end by itself and is killed only
    // if it is still running after 30 seconds.
    void TearDown() override {
        if (vxctl.state() != QProcess::NotRunning) {
            vxctl.terminate();
            if (!vxctl.waitForFinished(30'000))
                vxctl.kill();
        }
    }

    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function; the
    // test that called it carries on.
    void startVxctl(const QStringList& extra) {
        QStringList args{
            "log",        "--period", "1",
            "--folder",   dir.path(), "--mqtt",
            broker.url(), "--device", QStringLiteral("%1,tcp=127.0.0.1:%2").arg(kLabel).arg(sim->tcpPort())};
        // Forwarding puts vxctl's own output into the test log, where it helps to explain a
        // timeout.
        vxctl.setProcessChannelMode(QProcess::ForwardedChannels);
        vxctl.start(QStringLiteral(VXCTL_PATH), args + extra);
        ASSERT_TRUE(vxctl.waitForStarted(10'000));
    }

    // A subscriber to `filter`, connected.
    std::unique_ptr<MqttSubscriber> subscribe(const std::string& filter) {
        auto subscriber =
            std::make_unique<MqttSubscriber>(broker.port(), std::string(), std::string(), filter);
        // EXPECT and not ASSERT, as the function returns a value. On a timeout the test is marked
        // failed but still gets a subscriber to work with.
        EXPECT_TRUE(waitUntil([&] { return subscriber->connected(); }, 30s));
        return subscriber;
    }

    // The configs received so far, by topic (the newest of each).
    static std::map<std::string, MqttMessage> configsOf(const MqttSubscriber& subscriber) {
        // Messages are stored in order of arrival, so a later config overwrites an earlier one on
        // the same topic. The size of the map is therefore the number of different entities, not
        // of messages.
        std::map<std::string, MqttMessage> out;
        for (const MqttMessage& m : subscriber.messages())
            if (m.topic.ends_with("/config"))
                out[m.topic] = m;
        return out;
    }
    bool hasAll(const MqttSubscriber& subscriber, std::size_t count) const {
        // At least `count`, so a surplus config does not turn into a timeout here; the first test
        // finds it later by comparing exact sets and counts.
        return configsOf(subscriber).size() >= count;
    }

    // Members are destroyed in reverse order: vxctl goes before the folder it writes to, the
    // simulator and the broker it talks to.
    MqttBroker broker;
    std::unique_ptr<SimProcess> sim;
    int firmware = 0;
    QTemporaryDir dir;
    QProcess vxctl;
};

// Home Assistant subscribes when it starts, long after the relay was announced: the configs are retained.
TEST_F(Discovery, EveryQuantityLampAndAlarmIsDiscoveredWithItsUnitClassAndAvailability) {
    // Subscribed before vxctl starts, so that the first state message cannot be missed.
    const auto relay = subscribe("vx742/#");
    startVxctl({"--mqtt-discovery"});
    // The configs go out before the first state message.
    ASSERT_TRUE(waitUntil([&] { return !relay->on("vx742/feeder.1/state").empty(); }, 60s));
    // Joins only after a state message has been seen, when the configs are already out, so it can
    // get them only from the broker's retained store.
    const auto ha = subscribe("homeassistant/#");
    // The state message decides which sensors must exist, so a quantity added to vxctl is expected
    // here without a change to the test.
    const QJsonObject values = json(relay->on("vx742/feeder.1/state").back().payload)["values"].toObject();
    QSet<QString> quantities;
    for (const QString& key : values.keys())
        if (!kWords.contains(key))
            quantities << key;
    // With 20 quantities, for example, this is 20 + 5 + 14 = 39 configs.
    const std::size_t expected = std::size_t(quantities.size()) + kLamps + kNamedAlarms;
    ASSERT_TRUE(waitUntil([&] { return hasAll(*ha, expected); }, 60s))
        << configsOf(*ha).size() << " of " << expected << " configs";

    // Captures the component and the entity key. The anchors and the fixed node id reject topics
    // with extra levels or of another device.
    const QRegularExpression topicForm(
        QStringLiteral("^homeassistant/(sensor|binary_sensor)/%1/([a-z0-9_]+)/config$")
            .arg(QLatin1String(kNode)));
    QSet<QString> sensors, uniqueIds;
    int binarySensors = 0, alarms = 0;
    for (const auto& [topic, message] : configsOf(*ha)) {
        SCOPED_TRACE(topic);
        // The broker sets this flag on a message it had stored before the subscription, which
        // shows that vxctl published it as retained.
        EXPECT_TRUE(message.retained);
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(message.payload), &error);
        // Nothing below makes sense without a parsed object, so this ends the test and not just
        // this round of the loop.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        const QJsonObject config = document.object();
        const auto form = topicForm.match(QString::fromStdString(topic));
        ASSERT_TRUE(form.hasMatch());
        const QString component = form.captured(1), key = form.captured(2);

        // The node id joined with the key, as in vx742_feeder_1_1_load_relay. The component is not
        // part of it, so a sensor and a binary sensor with the same key would clash, which the set
        // below catches.
        EXPECT_EQ(config["unique_id"].toString(), QLatin1String(kNode) + '_' + key);
        EXPECT_FALSE(uniqueIds.contains(config["unique_id"].toString()));
        uniqueIds << config["unique_id"].toString();
        EXPECT_FALSE(config["name"].toString().isEmpty());
        EXPECT_EQ(config["state_topic"].toString(), "vx742/feeder.1/state");
        EXPECT_EQ(config["availability_topic"].toString(), "vx742/feeder.1/status");
        EXPECT_EQ(config["payload_available"].toString(), "online");
        EXPECT_EQ(config["payload_not_available"].toString(), "offline");
        const QJsonObject device = config["device"].toObject();
        // The same single identifier in each config is what makes Home Assistant group the
        // entities under one device.
        EXPECT_EQ(device["identifiers"].toArray(), QJsonArray{QLatin1String(kNode)});
        EXPECT_EQ(device["name"].toString(), QLatin1String(kLabel));
        EXPECT_EQ(device["model"].toString(), "VX-742");
        EXPECT_EQ(device["sw_version"].toString(), QString::number(firmware));

        const QString source = readsValue(config["value_template"].toString());
        // Checked against the full state message, words included, because lamps and alarms read
        // from those.
        ASSERT_TRUE(values.contains(source)) << "reads \"" << source.toStdString() << "\"";
        if (component == "sensor") {
            sensors << key;
            EXPECT_EQ(source, key);
            const QString deviceClass = config["device_class"].toString();
            const QString unit = config["unit_of_measurement"].toString();
            // The unit in the state message may differ from the entity's: the template can
            // convert, as the apparent power does on its way to VA.
            const QString stateUnit = values[key]["unit"].toString();
            ASSERT_TRUE(kUnitsOfSensorClass.count(deviceClass))
                << "device_class " << deviceClass.toStdString();
            EXPECT_TRUE(kUnitsOfSensorClass.at(deviceClass).contains(unit))
                << unit.toStdString() << " for " << deviceClass.toStdString();
            EXPECT_TRUE(kStateClasses.contains(config["state_class"].toString()));
            // Counters only grow; powers, currents and the rest are measured anew at every reading.
            EXPECT_EQ(config["state_class"].toString(),
                      stateUnit == "kWh" ? "total_increasing" : "measurement");
        } else {
            // topicForm lets through only two components, so this branch is binary_sensor.
            ++binarySensors;
            EXPECT_TRUE(source == "device_status" || source == "device_errors");
            // The device class is optional for a binary sensor; when present it must be one of the
            // known ones.
            EXPECT_TRUE(!config.contains("device_class") ||
                        kBinarySensorClasses.contains(config["device_class"].toString()));
            if (key.startsWith("alarm_")) {
                ++alarms;
                EXPECT_EQ(source, "device_errors");
            }
        }
    }
    // Comparing sets shows a missing sensor as well as one too many, which a count could hide if
    // both happened.
    EXPECT_EQ(sensors, quantities);
    EXPECT_EQ(binarySensors, kLamps + kNamedAlarms);
    EXPECT_EQ(alarms, kNamedAlarms);

    // at() throws when the topic is absent, and gtest reports that as a failure of this test.
    const QJsonObject loadRelay =
        json(configsOf(*ha)
                 .at(std::string("homeassistant/binary_sensor/") + kNode + "/load_relay/config")
                 .payload);
    EXPECT_EQ(loadRelay["name"].toString(), "LOAD RELAY");
    EXPECT_EQ(loadRelay["device_class"].toString(), "power");
}

// The value templates rendered by Jinja2, as Home Assistant renders them, on a state message of the
// relay and on the same message with no value read: the device's numbers and lamps, then "None", which
// Home Assistant takes for unknown.
TEST_F(Discovery, TemplatesGiveTheDevicesValuesAndUnknownForAValueNotRead) {
    sim->set(240, 0x02); // load relay on, nothing else
    ASSERT_EQ(sim->command("alarm 2 on"), "ok");
    // Both subscribers are in place before vxctl starts; here the retained flag does not matter,
    // only the content of the configs.
    const auto ha = subscribe("homeassistant/#");
    const auto relay = subscribe("vx742/#");
    startVxctl({"--mqtt-discovery"});
    QJsonObject state;
    // Waits for one message that carries both settings, since an earlier reading may lack them:
    // device_status 2 from the register and device_errors 1 << 2 = 4 from alarm 2. The accepted
    // message stays in `state` for the rest of the test.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto states = relay->on("vx742/feeder.1/state");
            if (states.empty())
                return false;
            state = json(states.back().payload);
            const QJsonObject words = state["values"].toObject();
            return words["device_status"].toObject()["value"].toInt(-1) == 0x02 &&
                   words["device_errors"].toObject()["value"].toInt(-1) == 1 << 2;
        },
        60s));
    // All values less the three words are quantities: 23 values would give 20 sensors and, with
    // the 19 binary sensors, 39 configs.
    const std::size_t expected =
        std::size_t(state["values"].toObject().size()) - kWords.size() + kLamps + kNamedAlarms;
    ASSERT_TRUE(waitUntil([&] { return hasAll(*ha, expected); }, 60s));

    QJsonObject templates;
    for (const auto& [topic, message] : configsOf(*ha)) {
        // Level 3 counted from zero is the entity key:
        // homeassistant/sensor/vx742_feeder_1_1/phacur/config gives phacur.
        const QString key = QString::fromStdString(topic).section('/', 3, 3);
        templates[key] = json(message.payload)["value_template"];
    }
    QJsonObject unread = state;
    QJsonObject values = unread["values"].toObject();
    // Sets only the "value" members to null and keeps keys and units. toObject() returns a copy,
    // so each changed object has to be written back, and `values` into `unread` after the loop.
    for (const QString& key : values.keys()) {
        QJsonObject value = values[key].toObject();
        value["value"] = QJsonValue::Null;
        values[key] = value;
    }
    unread["values"] = values;
    // The order matters: result 0 of each template belongs to the message as read, result 1 to the
    // one with nulls.
    const QJsonArray payloads{QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)),
                              QString::fromUtf8(QJsonDocument(unread).toJson(QJsonDocument::Compact))};

    QProcess render;
    render.start(QStringLiteral("python3"), {QStringLiteral(RENDER_TEMPLATES)});
    if (!render.waitForStarted(10'000))
        GTEST_SKIP() << "no python3 to render the templates with";
    render.write(QJsonDocument(QJsonObject{{"templates", templates}, {"payloads", payloads}}).toJson());
    // Closes the script's standard input once the data is written, which gives it the end of its
    // input.
    render.closeWriteChannel();
    ASSERT_TRUE(render.waitForFinished(60'000));
    const QString complaint = QString::fromUtf8(render.readAllStandardError());
    // Looked at before the exit code, so that a missing Python module skips the test and does not
    // fail it.
    if (complaint.contains("No module named 'jinja2'"))
        GTEST_SKIP() << "python3-jinja2 missing: scripts/install-deps.sh installs it";
    ASSERT_EQ(render.exitCode(), 0) << complaint.toStdString();
    const QJsonObject rendered = QJsonDocument::fromJson(render.readAllStandardOutput()).object();
    // A template that was dropped would otherwise go unnoticed, because the loop below walks over
    // the results only.
    ASSERT_EQ(rendered.size(), templates.size());

    const QJsonObject configs = [&] {
        QJsonObject out;
        for (const auto& [topic, message] : configsOf(*ha))
            out[QString::fromStdString(topic).section('/', 3, 3)] = json(message.payload);
        return out;
    }();
    for (const QString& key : rendered.keys()) {
        SCOPED_TRACE(key.toStdString());
        const QJsonArray results = rendered[key].toArray();
        // Applies to lamps and alarms as well: a null word must not be shown as OFF.
        EXPECT_EQ(results[1].toString().trimmed().toStdString(), "None");
        const QString now = results[0].toString().trimmed();
        // `values` has the nulls by now, but its keys are unchanged and tell sensors from lamps
        // and alarms. The number itself comes from the untouched `state`.
        if (values.contains(key)) {
            // A sensor: the state's value, in the entity's unit.
            const double read = state["values"][key]["value"].toDouble();
            // An entity in VA shows a thousand times the state's number, so a state value of 1.5
            // must render as 1500. The tolerance is relative, 0.0015 in that case, but never below
            // 1e-6, which covers values near zero and negative ones.
            const double factor = configs[key]["unit_of_measurement"] == "VA" ? 1000.0 : 1.0;
            bool number = false;
            EXPECT_NEAR(now.toDouble(&number), read * factor, 1e-6 * std::max(1.0, read * factor))
                << now.toStdString();
            EXPECT_TRUE(number) << now.toStdString();
        }
    }
    // Expected from the settings made at the start: 0x02 lights the load relay alone and alarm 2
    // is the only alarm. alarm_0 and alarm_13 check both ends of the range for a shifted bit.
    const std::map<QString, QString> lamps = {{"load_relay", "ON"},        {"fault", "OFF"},
                                              {"functional_relay", "OFF"}, {"alarm_2", "ON"},
                                              {"alarm_0", "OFF"},          {"alarm_13", "OFF"}};
    for (const auto& [key, shown] : lamps)
        EXPECT_EQ(rendered[key].toArray()[0].toString().trimmed().toStdString(), shown.toStdString())
            << key.toStdString();
}

TEST_F(Discovery, NamesFollowTheLanguageAndThePrefixCanBeChanged) {
    // Subscribes to all topics before vxctl starts, so that a config sent under the default prefix
    // would be seen too.
    const auto all = subscribe("#");
    startVxctl({"--mqtt-discovery", "--mqtt-discovery-prefix", "plant/ha", "--lang", "ru"});
    // The entity keys in the topics stay the same in each language; only the displayed name is
    // translated, and the unit remains "A".
    const std::string sensor = std::string("plant/ha/sensor/") + kNode + "/phacur/config";
    const std::string lamp = std::string("plant/ha/binary_sensor/") + kNode + "/load_relay/config";
    ASSERT_TRUE(waitUntil([&] { return !all->on(sensor).empty() && !all->on(lamp).empty(); }, 60s));
    EXPECT_EQ(json(all->on(sensor).back().payload)["name"].toString(), "Фаза А - Значение тока, iF1");
    EXPECT_EQ(json(all->on(sensor).back().payload)["unit_of_measurement"].toString(), "A");
    EXPECT_EQ(json(all->on(lamp).back().payload)["name"].toString(), "РЕЛЕ НАГРУЗКИ");
    // The given prefix has to replace the default one, not add a second set of configs beside it.
    for (const MqttMessage& m : all->messages())
        EXPECT_FALSE(m.topic.starts_with("homeassistant/")) << m.topic;
}

// A broker that lost its retained messages (restarted without a store) learns the configs again when
// vxctl connects again, as it learns the status.
TEST_F(Discovery, ABrokerThatLostItsRetainedMessagesGetsTheConfigsAgain) {
    startVxctl({"--mqtt-discovery"});
    const std::string lamp = std::string("homeassistant/binary_sensor/") + kNode + "/fault/config";
    {
        // The inner block ends this subscriber before the broker stops, so it does not keep
        // reconnecting during the restart.
        const auto first = subscribe("homeassistant/#");
        ASSERT_TRUE(waitUntil([&] { return !first->on(lamp).empty(); }, 60s));
    }
    // The broker is killed and keeps nothing on disk, so it returns on the same port without any
    // config. vxctl runs on throughout.
    broker.stop();
    ASSERT_TRUE(broker.start());
    const auto late = subscribe("homeassistant/#");
    // Only a new publication by vxctl can satisfy this. It may arrive live or from the retained
    // store, depending on whether vxctl or the subscriber connects first.
    ASSERT_TRUE(waitUntil([&] { return !late->on(lamp).empty(); }, 60s));
    EXPECT_EQ(json(late->on(lamp).back().payload)["device_class"].toString(), "problem");
}

// Command lines that cannot work are refused before anything is published.
TEST(DiscoveryOptions, RefusesWhatCannotWork) {
    const QString sim = QStringLiteral("tcp=127.0.0.1:1502");
    // Each case pairs a command line with a part of the message it must cause. In the last one the
    // labels a.b and a_b differ, but replacing the dot gives both the id vx742_a_b_1.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"watch", "--device", "a," + sim, "--mqtt-discovery"}, "--mqtt-discovery belongs to --mqtt"},
        {{"watch", "--device", "a," + sim, "--mqtt", "mqtt://127.0.0.1", "--mqtt-discovery-prefix", "ha"},
         "--mqtt-discovery-prefix belongs to --mqtt-discovery"},
        {{"watch", "--device", "a," + sim, "--mqtt", "mqtt://127.0.0.1", "--mqtt-discovery",
          "--mqtt-discovery-prefix", "ha/#"},
         "needs topic levels"},
        {{"watch", "--device", "a," + sim, "--mqtt", "mqtt://127.0.0.1", "--mqtt-discovery",
          "--mqtt-discovery-prefix", "ha//x"},
         "needs topic levels"},
        {{"info", "--tcp", "127.0.0.1:1502", "--mqtt-discovery"}, "does not apply to 'info'"},
        {{"watch", "--device", "a.b," + sim, "--device", "a_b,tcp=127.0.0.1:1503", "--mqtt",
          "mqtt://127.0.0.1", "--mqtt-discovery"},
         "would have the same Home Assistant id vx742_a_b_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess vxctl;
        vxctl.start(QStringLiteral(VXCTL_PATH), c.args);
        // The limit turns a vxctl that accepts the options and keeps running into a failure
        // instead of a hanging test.
        ASSERT_TRUE(vxctl.waitForFinished(30'000));
        // The exit code and the text are checked together, so that a refusal for some other reason
        // does not pass.
        EXPECT_EQ(vxctl.exitCode(), 2);
        const QString said = QString::fromUtf8(vxctl.readAllStandardError());
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
    }
}

} // namespace
