// The serial device a stored port name stands for, and that the panel resolves it as the I/O library
// does, so that the port diagnosis and the settings window look at the device the link opens.
#include "core/port_name.h"
#include "names.h"

#include <gtest/gtest.h>

namespace {

const struct {
    const char* name;
    const char* device;
} kNames[] = {
    {"/dev/ttyUSB0", "/dev/ttyUSB0"},
    {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
    {"ttyACM0", "/dev/ttyACM0"},
    {"COM1", "/dev/ttyS0"},
    {"COM12", "/dev/ttyS11"},
    {"COM01", "/dev/ttyS0"},
    {"COM0", "/dev/COM0"},
    {"COM", "/dev/COM"},
    {"COM1a", "/dev/COM1a"},
    {"COM-1", "/dev/COM-1"},
    {"com1", "/dev/com1"},
    {"COM99999999999", "/dev/COM99999999999"},
};

TEST(PortName, SerialDevicePath) {
    for (const auto& c : kNames)
        EXPECT_EQ(serialDevicePath(QString::fromUtf8(c.name)), QString::fromUtf8(c.device)) << c.name;
}

TEST(PortName, AgreesWithTheLibrary) {
    for (const auto& c : kNames)
        EXPECT_EQ(serialDevicePath(QString::fromUtf8(c.name)).toStdString(), vxio::serialDevicePath(c.name))
            << c.name;
}

} // namespace
