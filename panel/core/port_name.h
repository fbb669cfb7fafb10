#pragma once
// What the port name of the settings (com_name) stands for.
#include <QString>

// com_name holding exactly this text (case-sensitive) selects the TCP link; anything else names a
// serial port.
inline constexpr const char* kTcpLinkName = "Modbus TCP";

// The device path a serial port name stands for, as the I/O library resolves it: a path is itself,
// "COMn" (n from 1) is /dev/ttyS(n-1) and any other name lies under /dev.
QString serialDevicePath(const QString& name);
