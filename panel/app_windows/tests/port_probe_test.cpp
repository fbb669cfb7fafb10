// The port probe over a folder of its own: links to real pseudo-terminals stand for serial devices.
#include "app_windows/port_probe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A pseudo-terminal held open, as a port that another program uses.
class Pty {
  public:
    Pty() : m_master(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~Pty() {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString path() const { return m_path; }

  private:
    int m_master;
    QString m_path;
};

TEST(PortProbe, ListsTerminalsAndSkipsWhatIsNoPort) {
    QTemporaryDir dev;
    Pty usb0, usb10, acm, byId;
    ASSERT_FALSE(usb0.path().isEmpty());
    QDir(dev.path()).mkpath("serial/by-id");
    const auto link = [&dev](const QString& target, const QString& name) {
        ASSERT_TRUE(QFile::link(target, dev.filePath(name))) << name.toStdString();
    };
    link(usb10.path(), "ttyUSB10");
    link(usb0.path(), "ttyUSB0");
    link(acm.path(), "ttyACM3");
    link(byId.path(), "serial/by-id/usb-Maker_Adapter_42-if00-port0");
    link(dev.filePath("nothing-here"), "ttyUSB5"); // unplugged: the link leads nowhere
    link("/dev/null", "ttyACM0");                  // a device, but no terminal
    QFile plain(dev.filePath("ttyS9"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly)); // a plain file
    plain.close();
    QFile(dev.filePath("ttyUSBx")).open(QIODevice::WriteOnly); // no number: not a port name

    const QStringList ports = probeSerialPorts({dev.path(), dev.filePath("sys")});
    EXPECT_EQ(ports, (QStringList{dev.filePath("ttyUSB0"), dev.filePath("ttyUSB10"), dev.filePath("ttyACM3"),
                                  dev.filePath("serial/by-id/usb-Maker_Adapter_42-if00-port0")}));
}

TEST(PortProbe, ThisMachinesPortsAreDevicePaths) {
    for (const QString& port : probeSerialPorts())
        EXPECT_TRUE(port.startsWith("/dev/")) << port.toStdString();
}

TEST(PortProbe, StoredNamesFindTheirEntry) {
    const QStringList entries = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "Modbus TCP"};
    const struct {
        QString stored;
        int entry;
    } cases[] = {
        {"/dev/ttyUSB0", 2}, {"/dev/ttyusb0", 2}, {"COM2", 1}, {"ttyS1", 1},
        {"Modbus TCP", 3},   {"MODBUS TCP", 3},   {"COM9", 0}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portEntryFor(entries, c.stored), c.entry) << c.stored.toStdString();
}

} // namespace
