#pragma once
// What watch and log do with each reading of a device besides printing or logging it: publish its state,
// its active alarms and their changes when --mqtt is given. Also the device's label for the lines it
// prints.
#include "mqtt_publisher.h"
#include "options.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class ConsoleSession;

class LiveOutput {
  public:
    // `device` null: the link options' device, without a label.
    LiveOutput(const CtlOptions& options, const DeviceAddress* device);
    ~LiveOutput();

    // Reads the password and starts the broker connection; false (with the reason on standard error)
    // when the settings cannot be used. Without --mqtt there is nothing to start.
    bool start();
    // After the device's connect: its status becomes "online", or "offline" when it could not be connected.
    void deviceConnected(bool connected);
    // At the end of the run: true, said on standard error, when the broker refused the login or the TLS
    // handshake failed and no connection succeeded since.
    bool brokerRefused() const;

    // The label of the device; empty without --device.
    const QString& label() const { return m_label; }
    // "LABEL," before a CSV line and "[LABEL] " before a table, when there is a label.
    QString csvPrefix() const;
    QString tablePrefix() const;

    // After every pass of the session; the link's counts at most every kLinkInterval.
    void afterPass(ConsoleSession& session, const QDateTime& now);
    static constexpr std::chrono::seconds kLinkInterval{10};

  private:
    const CtlOptions& m_options;
    QString m_label;
    std::unique_ptr<MqttPublisher> m_mqtt;
    std::optional<std::uint32_t> m_lastAlarms; // the last alarm word read
    // The active set last published: the word, or nullopt for "not known"; unset before the first.
    std::optional<std::optional<std::uint32_t>> m_activePublished;
    int m_unit = 1;                    // the device's unit, for its Home Assistant id
    bool m_discoveryPublished = false; // --mqtt-discovery: handed to the publisher after the first pass
    std::optional<std::chrono::steady_clock::time_point> m_linkPublishedAt;
};

// The broker password: the first line of --mqtt-password-file, else $VXCTL_MQTT_PASSWORD, else empty.
// False with the reason when the file cannot be read.
bool mqttPassword(const CtlOptions& options, QString& password, QString& error);
