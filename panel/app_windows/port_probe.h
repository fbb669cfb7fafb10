#pragma once
// The serial ports offered in the settings window: the serial devices this machine really has.
#include <QString>
#include <QStringList>

// Where to look; tests point both at folders of their own.
struct PortProbeRoots {
    QString dev = QStringLiteral("/dev");
    QString sysTty = QStringLiteral("/sys/class/tty");
};

enum class PortProbe {
    Present, // a serial device that opened, or that exists but is in use or not ours to open
    Absent,  // no device behind the name (or not a terminal at all)
};

// Whether the device at path is a serial port worth listing. ttyS names get a check of the driver's
// port type as well: the kernel keeps ttyS0..ttyS31 nodes even where no UART sits behind them.
PortProbe probePort(const QString& path, const PortProbeRoots& roots = {});

// /dev/ttyS*, ttyUSB*, ttyACM* (numbers in order) and the stable names under /dev/serial/by-id,
// each listed by its full path when probePort finds it present.
QStringList probeSerialPorts(const PortProbeRoots& roots = {});

// The list entry to select for the stored port name: the entry of the same text (any case), else
// the entry for the same device (serialDevicePath), else the first (0).
int portEntryFor(const QStringList& entries, const QString& comName);
