/*
 * Publishes what a session reads to an MQTT broker. The order is start(), deviceConnected() once
 * the connect has been tried, afterPass() for each reading and brokerRefused() at the end. Without
 * a broker URL no publisher is made and these calls do nothing. The state goes out on each pass,
 * while members remember what was last sent so that discovery, link counts and alarms go out less
 * often.
 */
#include "live_output.h"

#include "console.h"
#include "console_session.h"
#include "link_report_text.h"
#include "live_message.h"
#include "live_row.h"
#include "mqtt_discovery.h"
#include "session/poll_table.h"

#include <QFile>
#include <QProcessEnvironment>

bool mqttPassword(const CtlOptions& options, QString& password, QString& error) {
    if (!options.mqttPasswordFile.isEmpty()) {
        QFile file(options.mqttPasswordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the password file \"%1\"").arg(options.mqttPasswordFile);
            return false;
        }
        // readLine() keeps the line ending, so "abc\r\n" has to be cut to "abc"; spaces stay part
        // of the password. An empty file gives an empty password and does not fall back to the
        // environment.
        password = QString::fromUtf8(file.readLine()).remove(u'\n').remove(u'\r');
        return true;
    }
    password = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VXCTL_MQTT_PASSWORD"));
    return true;
}

// The options are kept by reference and must outlive this object.
LiveOutput::LiveOutput(const CtlOptions& options, const DeviceAddress* device) : m_options(options) {
    if (device) {
        m_label = device->label;
        // The same default of 1 that applyLinkOptions uses, so the published unit matches the one
        // polled.
        m_unit = device->unit.value_or(1);
    }
}

LiveOutput::~LiveOutput() = default;

bool LiveOutput::start() {
    if (m_options.mqttUrl.isEmpty())
        return true;
    MqttSettings settings;
    settings.url = *MqttUrl::parse(m_options.mqttUrl); // checked with the command line
    settings.user = m_options.mqttUser;
    settings.caFile = m_options.mqttCaFile;
    // The prefix is captured by value, so the handler does not depend on this object.
    settings.report = [prefix = tablePrefix()](const QString& text) { Console::message(prefix + text); };
    QString error;
    if (!mqttPassword(m_options, settings.password, error)) {
        Console::message(tablePrefix() + error);
        return false;
    }
    m_mqtt = std::make_unique<MqttPublisher>(settings, m_label);
    // Not online until its device is connected: a relay that cannot be reached is not said to be there.
    m_mqtt->setPresence(MqttPublisher::Presence::Unsaid);
    if (!m_mqtt->start(error)) {
        Console::message(tablePrefix() + error);
        return false;
    }
    return true;
}

void LiveOutput::deviceConnected(bool connected) {
    if (m_mqtt)
        m_mqtt->setPresence(connected ? MqttPublisher::Presence::Online : MqttPublisher::Presence::Offline);
}

bool LiveOutput::brokerRefused() const {
    if (!m_mqtt)
        return false;
    const QString refusal = m_mqtt->unhealedRefusal();
    if (refusal.isEmpty())
        return false;
    Console::message(QStringLiteral("%1MQTT broker %2 never took the connection: %3")
                         .arg(tablePrefix(), m_mqtt->brokerName(), refusal));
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
    // After the connect, which told the firmware version the configs name.
    if (m_options.mqttDiscovery && !m_discoveryPublished) {
        m_mqtt->publishOnEveryConnection(
            MqttDiscovery::configs(m_options.mqttDiscoveryPrefix.isEmpty() ? MqttDiscovery::kDefaultPrefix
                                                                           : m_options.mqttDiscoveryPrefix,
                                   {m_label, m_unit, session.firmware(), m_options.english,
                                    m_mqtt->topic("state"), m_mqtt->topic("status")}));
        // Set once, so the configs keep the firmware number known at the first pass.
        m_discoveryPublished = true;
    }
    m_mqtt->publishState(
        LiveMessage::state(m_label, now, LiveRow::build(snapshot, now), LiveRow::link(snapshot)));
    // A steady clock, so setting the system time neither delays nor hurries the link report. The
    // first pass sends at once; with passes every 3 s the next goes out at 12 s, the first one at
    // or past 10.
    const auto tick = std::chrono::steady_clock::now();
    if (!m_linkPublishedAt || tick - *m_linkPublishedAt >= kLinkInterval) {
        m_mqtt->publishLink(LinkReportText::json(m_label, now, session.linkStats().report()));
        m_linkPublishedAt = tick;
    }
    // Alarms are judged only from a read of the alarm word that reached the device.
    std::optional<std::uint32_t> alarms;
    if (snapshot.readOk(ALARMS))
        alarms = snapshot.value(ALARMS);
    // The outer optional is unset until something was published, the inner one is empty for an
    // unread word. Repeated failed reads therefore publish null once, and a later word of 0 still
    // counts as a change.
    if (!m_activePublished || *m_activePublished != alarms) {
        m_mqtt->publishActiveAlarms(LiveMessage::activeAlarms(m_label, now, alarms));
        m_activePublished = alarms;
    }
    // Leaving here keeps the last word read, so a change across a failed read is not lost: 0x1,
    // failed, 0x3 reports bit 1 as risen.
    if (!alarms)
        return;
    // Before the first word read 0 stands in, so alarms already active then are reported as risen.
    const QByteArray message = LiveMessage::alarms(m_label, now, *alarms, m_lastAlarms.value_or(0));
    if (!message.isEmpty())
        m_mqtt->publishAlarms(message);
    m_lastAlarms = alarms;
}
