#pragma once
// The command line of vxctl: one command, the link options that stand for the panel's connection
// settings, and the options of each command.
#include "device_address.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

enum class Command { None, Info, Watch, ParamsGet, ParamsSave, ParamsLoad, Log };

struct LinkOptions {
    QString settingsFile;              // --settings FILE: a settings.ini to start from
    std::optional<QString> tcpAddress; // --tcp ADDR:PORT
    std::optional<int> tcpPort;
    std::optional<QString> serialDevice; // --serial DEV
    std::optional<int> framing;          // --rtu 0, --ascii 1 (modbus_mode)
    std::optional<int> speedIndex;       // --baud 9600|19200 -> com_speed 0|1
    std::optional<int> parityIndex;      // --parity none|odd|even -> com_parity 0|1|2
    std::optional<int> stopIndex;        // --stop 1|2 -> com_stop 0|2
    std::optional<int> unit;             // --unit N (modbus_adr)
    std::optional<int> timeoutMs;        // --timeout MS (modbus_timeout)
    std::optional<int> retries;          // --retries N (modbus_responce)

    bool anyLink() const { return tcpAddress || serialDevice || !settingsFile.isEmpty(); }
};

// --device as written (handed on to the device's worker) and as understood.
struct DeviceOption {
    QString text;
    DeviceAddress address;
};

struct CtlOptions {
    Command command = Command::None;
    LinkOptions link;
    bool english = true; // --lang ru|en
    bool verbose = false;
    bool yes = false;
    bool help = false;
    bool version = false;

    // watch
    double intervalSeconds = 1.0;
    bool csv = false;
    std::optional<long> count;
    bool stats = false; // --stats: the link's counts on standard error every minute and at the end
    // watch and log: --reads blocks|entries, neighbouring poll entries in one request or each alone
    bool blockReads = true;
    // params
    QString file;                // params save|load FILE
    std::optional<int> firmware; // params get --firmware N: the catalogue alone, no device
    bool write = false;          // params load --write
    // log
    std::optional<int> periodSeconds;
    QString folder;
    std::optional<double> runSeconds; // log --seconds N
    // watch and log: several devices, live values to a broker
    std::vector<DeviceOption> devices; // --device, repeated
    bool asPart = false;               // --as-part: this process is one device's worker
    QString mqttUrl;                   // --mqtt URL
    QString mqttUser;                  // --mqtt-user NAME
    QString mqttPasswordFile;          // --mqtt-password-file FILE (else $VXCTL_MQTT_PASSWORD)
    QString mqttCaFile;                // --mqtt-ca FILE
    bool mqttDiscovery = false;        // --mqtt-discovery: Home Assistant's discovery configs
    QString mqttDiscoveryPrefix;       // --mqtt-discovery-prefix P (empty: homeassistant)

    QString error; // why the command line cannot be used; empty when it can
};

// Arguments after the program name; options may stand before or after the command words.
CtlOptions parseOptions(const QStringList& arguments);

// The text of vxctl --help.
QString helpText();
