#include "mqtt_discovery.h"

#include "core/language.h"
#include "database/store/measure_db.h"
#include "live_message.h"
#include "session/alarm_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// What Home Assistant makes of a quantity, by the unit the state message gives it. Apparent power goes
// over in VA, the one unit every version of Home Assistant takes for that class.
struct SensorKind {
    const char* unit; // in the state message
    const char* deviceClass;
    const char* stateClass;
    const char* entityUnit; // "": the entity has no unit
    int factor;             // state value × factor = the entity's value
};
const SensorKind kSensorKinds[] = {
    {"kWh", "energy", "total_increasing", "kWh", 1},
    {"kW", "power", "measurement", "kW", 1},
    {"kVA", "apparent_power", "measurement", "VA", 1000},
    {"kvar", "reactive_power", "measurement", "kvar", 1},
    {"A", "current", "measurement", "A", 1},
    {"V", "voltage", "measurement", "V", 1},
    {"Hz", "frequency", "measurement", "Hz", 1},
    {"s", "duration", "measurement", "s", 1},
    // The power factors are the quantities without a unit.
    {"", "power_factor", "measurement", "", 1},
};

const SensorKind* kindOf(const QString& unit) {
    for (const SensorKind& kind : kSensorKinds)
        if (unit == QLatin1String(kind.unit))
            return &kind;
    return nullptr;
}

// A lamp of the dashboard: a bit of the status word.
struct Lamp {
    const char* key;
    Str::Id nameId;
    int bit;
    const char* deviceClass; // "": none
};

int language(const DiscoveryRelay& relay) {
    return relay.english ? CLanguage::kEnglish : CLanguage::kRussian;
}

// Texts of the panel's labels break lines; an entity's name is one line.
QString oneLine(const QString& text) {
    return text.simplified();
}

// The quantity's caption without its unit ("Phase A - Value of current, iF1, A" -> "... iF1").
QString quantityName(const CDbField& field, int lang) {
    const QString caption = CLanguage::text(field.captionId, lang);
    const qsizetype comma = caption.lastIndexOf(u',');
    return oneLine(comma < 0 ? caption : caption.left(comma));
}

// Reads one value of the state message; a null value (not read) renders as None, which Home Assistant
// takes for "unknown".
QString valueOf(const QString& column) {
    return QStringLiteral("{% set v = value_json['values']['%1']['value'] %}").arg(column);
}

QString sensorTemplate(const QString& column, int factor) {
    const QString value =
        factor == 1 ? QStringLiteral("v") : QStringLiteral("(v * %1) | round(3)").arg(factor);
    return valueOf(column) + QStringLiteral("{{ none if v is none else %1 }}").arg(value);
}

// ON or OFF from one bit of a word of the state message, unknown while the word was not read.
QString bitTemplate(const QString& column, int bit) {
    return valueOf(column) +
           QStringLiteral("{{ none if v is none else ('ON' if (v // %1) % 2 == 1 else 'OFF') }}")
               .arg(QString::number(std::uint64_t(1) << bit));
}

QJsonObject common(const DiscoveryRelay& relay, const QString& key, const QString& name) {
    const QString node = MqttDiscovery::nodeId(relay.label, relay.unit);
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("unique_id"), node + u'_' + key},
        {QStringLiteral("state_topic"), relay.stateTopic},
        {QStringLiteral("availability_topic"), relay.statusTopic},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
        {QStringLiteral("device"),
         QJsonObject{
             {QStringLiteral("identifiers"), QJsonArray{node}},
             {QStringLiteral("name"), relay.label},
             {QStringLiteral("model"), QStringLiteral("VX-742")},
             {QStringLiteral("sw_version"), QString::number(relay.firmware)},
         }},
    };
}

DiscoveryConfig config(const QString& prefix, const char* component, const DiscoveryRelay& relay,
                       const QString& key, const QJsonObject& body) {
    return {QStringLiteral("%1/%2/%3/%4/config")
                .arg(prefix, QLatin1String(component), MqttDiscovery::nodeId(relay.label, relay.unit), key),
            QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

} // namespace

namespace MqttDiscovery {

QString nodeId(const QString& label, int unit) {
    return QStringLiteral("vx742_%1_%2").arg(QString(label).replace(u'.', u'_')).arg(unit);
}

bool validPrefix(const QString& prefix) {
    if (prefix.isEmpty())
        return false;
    for (const QString& level : prefix.split(u'/'))
        if (level.isEmpty() || level.contains(u'+') || level.contains(u'#') || level.contains(QChar(0)))
            return false;
    return true;
}

std::vector<DiscoveryConfig> configs(const QString& prefix, const DiscoveryRelay& relay) {
    const int lang = language(relay);
    std::vector<DiscoveryConfig> out;

    // The status and alarm words and the firmware version are no measurements: the lamps, the alarms
    // and the device's software version show them.
    for (const CDbField& field : CMeasureDb::columns()) {
        if (field.captionId == Str::Empty)
            continue;
        const SensorKind* kind = kindOf(LiveMessage::unit(field));
        QJsonObject body = common(relay, field.name, quantityName(field, lang));
        body[QStringLiteral("value_template")] = sensorTemplate(field.name, kind ? kind->factor : 1);
        body[QStringLiteral("state_class")] = QLatin1String(kind ? kind->stateClass : "measurement");
        if (kind && *kind->deviceClass)
            body[QStringLiteral("device_class")] = QLatin1String(kind->deviceClass);
        const QString unit = kind ? QString::fromLatin1(kind->entityUnit) : LiveMessage::unit(field);
        if (!unit.isEmpty())
            body[QStringLiteral("unit_of_measurement")] = unit;
        out.push_back(config(prefix, "sensor", relay, field.name, body));
    }

    // The MMSP lamp moved from bit 6 to bit 7 of the status word with firmware 11.
    const Lamp lamps[] = {
        {"load_relay", Str::LoadRelayLamp, 1, "power"},
        {"fault", Str::FaultLamp, 0, "problem"},
        {"functional_relay", Str::ExtraRelayLamp, 2, ""},
        {"reclosing_allowed", Str::ReclosingAllowedLamp, 3, ""},
        {"mmsp", Str::MultizoneLamp, relay.firmware >= 11 ? 7 : 6, ""},
    };
    for (const Lamp& lamp : lamps) {
        const QString key = QLatin1String(lamp.key);
        QJsonObject body = common(relay, key, oneLine(CLanguage::text(lamp.nameId, lang)));
        body[QStringLiteral("value_template")] = bitTemplate(QStringLiteral("device_status"), lamp.bit);
        if (*lamp.deviceClass)
            body[QStringLiteral("device_class")] = QLatin1String(lamp.deviceClass);
        out.push_back(config(prefix, "binary_sensor", relay, key, body));
    }

    // The alarms the device names; bit 31 is the panel's own link-lost alarm, which availability shows.
    for (int bit = 0; bit < kLinkLostBit; ++bit) {
        const CListDeviceError* record = alarmRecord(bit);
        const QString code = record ? record->code.trimmed() : QString();
        if (code.isEmpty() || code == QLatin1String("err"))
            continue;
        const QString key = QStringLiteral("alarm_%1").arg(bit);
        QJsonObject body =
            common(relay, key,
                   QStringLiteral("%1 (%2)").arg(oneLine(CLanguage::text(alarmNameId(bit), lang)), code));
        body[QStringLiteral("value_template")] = bitTemplate(QStringLiteral("device_errors"), bit);
        body[QStringLiteral("device_class")] = QStringLiteral("problem");
        out.push_back(config(prefix, "binary_sensor", relay, key, body));
    }
    return out;
}

} // namespace MqttDiscovery
