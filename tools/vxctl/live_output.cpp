/*
 * Holds one device's label and, when a broker URL was given, its MQTT publisher. start() creates
 * the publisher and must succeed before the first pass; afterPass() then sends the state and any
 * alarm change. Without a URL the publisher stays null and afterPass() returns at once.
 */
#include "live_output.h"

#include "console.h"
#include "console_session.h"
#include "db_row.h"
#include "live_message.h"

#include <QFile>
#include <QProcessEnvironment>

bool mqttPassword(const CtlOptions& options, QString& password, QString& error) {
    if (!options.mqttPasswordFile.isEmpty()) {
        QFile file(options.mqttPasswordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the password file \"%1\"").arg(options.mqttPasswordFile);
            return false;
        }
        // Only line ends are removed, so spaces count as part of the password. An empty file gives
        // an empty password; the environment is not tried.
        password = QString::fromUtf8(file.readLine()).remove(u'\n').remove(u'\r');
        return true;
    }
    password = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VXCTL_MQTT_PASSWORD"));
    return true;
}

LiveOutput::LiveOutput(const CtlOptions& options, const DeviceSpec* device) : m_options(options) {
    if (device)
        m_label = device->label;
}

LiveOutput::~LiveOutput() = default;

bool LiveOutput::start() {
    if (m_options.mqttUrl.isEmpty())
        return true;
    MqttSettings settings;
    settings.url = *MqttUrl::parse(m_options.mqttUrl); // checked with the command line
    settings.user = m_options.mqttUser;
    settings.caFile = m_options.mqttCaFile;
    QString error;
    if (!mqttPassword(m_options, settings.password, error)) {
        Console::message(error);
        return false;
    }
    m_mqtt = std::make_unique<MqttPublisher>(settings, m_label);
    if (!m_mqtt->start(error)) {
        Console::message(error);
        return false;
    }
    return true;
}

QString LiveOutput::csvPrefix() const {
    return m_label.isEmpty() ? QString() : m_label + u',';
}

QString LiveOutput::tablePrefix() const {
    return m_label.isEmpty() ? QString() : QStringLiteral("[%1] ").arg(m_label);
}

void LiveOutput::afterPass(ConsoleSession& session, const QDateTime& now) {
    if (!m_mqtt)
        return;
    const CSnapshot& snapshot = session.snapshot();
    const auto row = DbRow::build(snapshot, session.firmware(), now, QString());
    // The state goes out after failed readings too, and its link field tells them apart.
    m_mqtt->publishState(LiveMessage::state(m_label, now, row, snapshot.linkState.load()));
    // Alarms are judged only from readings that reached the device.
    if (snapshot.linkState.load() != kLinkReadOk)
        return;
    const std::uint32_t alarms = snapshot.value(ALARMS);
    // Before the first good reading the old word counts as 0, so alarms already active are
    // reported as risen.
    const QByteArray message = LiveMessage::alarms(m_label, now, alarms, m_lastAlarms.value_or(0));
    if (!message.isEmpty())
        m_mqtt->publishAlarms(message);
    // Failed passes leave this untouched. If it was 0x1 before an outage and the next good reading
    // gives 0x3, bit 1 is reported as risen then.
    m_lastAlarms = alarms;
}
