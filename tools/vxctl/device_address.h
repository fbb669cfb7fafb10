#pragma once
// Where one relay of a multi-device run is reached: --device LABEL,tcp=ADDR:PORT[,unit=N] or
// --device LABEL,serial=DEV[,unit=N]. The label names the device's database folder and MQTT topics.
#include <QString>
#include <optional>

struct DeviceAddress {
    QString label;
    std::optional<QString> tcpAddress;
    int tcpPort = 0;
    std::optional<QString> serialDevice;
    std::optional<int> unit;

    // The devices that share one link (a TCP gateway or a serial line) run in one process. A serial line
    // is known by the device it resolves to, so that a symlink and its target are one line.
    QString linkKey() const;
};

// The key of a serial line: its character device's number, else its resolved path, else the name.
QString serialLineKey(const QString& name);

// Fills `device` or returns why the text cannot be used.
QString parseDeviceAddress(const QString& text, DeviceAddress& device);

// "ADDR:PORT" with a dotted IPv4 address (the I/O library does no name lookup).
bool parseTcpAddress(const QString& text, QString& address, int& port);
