#pragma once
// What the port name of the settings (com_name) stands for.

// com_name holding exactly this text (case-sensitive) selects the TCP link; anything else names a
// serial port.
inline constexpr const char* kTcpLinkName = "Modbus TCP";
