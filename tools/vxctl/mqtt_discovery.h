#pragma once
// Home Assistant's MQTT discovery for one relay: retained config messages that make the relay a device
// with one sensor per measurement of its state message and binary sensors for the relay and status lamps
// and for each alarm. Every entity reads the relay's state topic and is available while its status topic
// says "online"; a value the state message holds as null (not read from the device) makes the entity
// unknown, never a number.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

struct DiscoveryRelay {
    QString label;
    int unit = 1;
    std::uint32_t firmware = 0; // of the connected device: its software version and the MMSP lamp's bit
    bool english = true;        // language of the entities' names
    QString stateTopic;
    QString statusTopic;
};

// A retained config message: its topic and its JSON payload.
using DiscoveryConfig = std::pair<QString, QByteArray>;

namespace MqttDiscovery {

inline const QString kDefaultPrefix = QStringLiteral("homeassistant");

// The relay's id in the config topics and the entities' unique ids, from its label and unit. Discovery
// topics take only letters, digits, '_' and '-', so a '.' of the label becomes '_'.
QString nodeId(const QString& label, int unit);

// A prefix that can stand before the config topics: topic levels without wildcards, no empty level.
bool validPrefix(const QString& prefix);

// Every config message of the relay under `prefix`.
std::vector<DiscoveryConfig> configs(const QString& prefix, const DiscoveryRelay& relay);

} // namespace MqttDiscovery
