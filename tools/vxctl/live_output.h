#pragma once
// What watch and log do with each reading of a device besides printing or logging it: publish its state
// and its alarm changes when --mqtt is given. Also the device's label for the lines it prints.
#include "mqtt_publisher.h"
#include "options.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class ConsoleSession;

class LiveOutput {
  public:
    // `device` null: the link options' device, without a label.
    LiveOutput(const CtlOptions& options, const DeviceSpec* device);
    ~LiveOutput();

    // Reads the password and starts the broker connection; false (with the reason on standard error)
    // when the settings cannot be used. Without --mqtt there is nothing to start.
    bool start();

    // The label of the device; empty without --device.
    const QString& label() const { return m_label; }
    // "LABEL," before a CSV line and "[LABEL] " before a table, when there is a label.
    QString csvPrefix() const;
    QString tablePrefix() const;

    // After every pass of the session.
    void afterPass(ConsoleSession& session, const QDateTime& now);

  private:
    const CtlOptions& m_options;
    QString m_label;
    std::unique_ptr<MqttPublisher> m_mqtt;
    std::optional<std::uint32_t> m_lastAlarms;
};

// The broker password: the first line of --mqtt-password-file, else $VXCTL_MQTT_PASSWORD, else empty.
// False with the reason when the file cannot be read.
bool mqttPassword(const CtlOptions& options, QString& password, QString& error);
