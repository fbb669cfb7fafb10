#include "app_windows/port_probe.h"

#include "core/port_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString kTtyS = QStringLiteral("ttyS");

// PORT_UNKNOWN of the serial drivers: a node without a UART behind it.
constexpr int kUnknownPortType = 0;

// The driver's port type from sysfs, readable even when the device itself is not ours to open;
// nothing when sysfs does not say.
std::optional<int> sysfsPortType(const QString& name, const PortProbeRoots& roots) {
    QFile type(roots.sysTty + QLatin1Char('/') + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The ttyS name behind a path (its own name or that of the node a link points to); empty for any
// other device.
QString standardPortName(const QString& path) {
    const QFileInfo info(path);
    for (const QString& name : {info.fileName(), QFileInfo(info.canonicalFilePath()).fileName()})
        if (name.startsWith(kTtyS))
            return name;
    return {};
}

// Names of one family in number order: ttyS2 before ttyS10.
QStringList numbered(const QDir& dir, const QString& prefix) {
    const QRegularExpression pattern(QStringLiteral("^%1(\\d+)$").arg(prefix));
    std::vector<std::pair<int, QString>> found;
    for (const QString& name :
         dir.entryList({prefix + QLatin1Char('*')}, QDir::System | QDir::Files, QDir::Name)) {
        const auto match = pattern.match(name);
        if (match.hasMatch())
            found.emplace_back(match.captured(1).toInt(), name);
    }
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& [number, name] : found)
        names << name;
    return names;
}

} // namespace

PortProbe probePort(const QString& path, const PortProbeRoots& roots) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    const QString standardName = standardPortName(path);
    const bool standard = !standardName.isEmpty();
    if (fd < 0) {
        // In use by another program or closed to this account: a real port all the same.
        if (openError != EACCES && openError != EPERM && openError != EBUSY)
            return PortProbe::Absent;
        if (standard && sysfsPortType(standardName, roots) == kUnknownPortType)
            return PortProbe::Absent;
        return PortProbe::Present;
    }
    bool present = ::isatty(fd) == 1;
    if (present && standard) {
        serial_struct info{};
        if (::ioctl(fd, TIOCGSERIAL, &info) == 0)
            present = info.type != kUnknownPortType;
    }
    ::close(fd);
    return present ? PortProbe::Present : PortProbe::Absent;
}

QStringList probeSerialPorts(const PortProbeRoots& roots) {
    const QDir dev(roots.dev);
    QStringList candidates;
    for (const QString& family : {kTtyS, QStringLiteral("ttyUSB"), QStringLiteral("ttyACM")})
        for (const QString& name : numbered(dev, family))
            candidates << dev.filePath(name);
    const QDir byId(dev.filePath(QStringLiteral("serial/by-id")));
    for (const QString& name : byId.entryList(QDir::System | QDir::Files, QDir::Name))
        candidates << byId.filePath(name);

    QStringList ports;
    for (const QString& path : candidates)
        if (probePort(path, roots) == PortProbe::Present)
            ports << path;
    return ports;
}

int portEntryFor(const QStringList& entries, const QString& comName) {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].compare(comName, Qt::CaseInsensitive) == 0)
            return i;
    const QString device = serialDevicePath(comName);
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(QLatin1Char('/')) && serialDevicePath(entries[i]) == device)
            return i;
    return 0;
}
