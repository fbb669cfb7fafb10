/*
 * Turns the text of a device option into a label, a link and an optional unit, and derives the key
 * by which devices on the same link are grouped. Parsing returns an empty string on success and
 * otherwise the message to show. Keys for serial lines depend on the file system at the time of
 * the call, so the same name can give another key once its device appears or goes away.
 */
#include "device_address.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <arpa/inet.h>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool parseTcpAddress(const QString& text, QString& address, int& port) {
    // Without a colon the index is -1: left() then returns the whole text, the port becomes 0 and
    // the result is false. Both outputs are written even on failure, so callers must check the
    // result before using them.
    const qsizetype colon = text.lastIndexOf(u':');
    address = text.left(colon);
    bool portOk = false;
    port = colon < 0 ? 0 : text.mid(colon + 1).toInt(&portOk);
    in_addr parsed{};
    return colon >= 0 && inet_pton(AF_INET, address.toLatin1().constData(), &parsed) == 1 && portOk &&
           port >= 1 && port <= 65535;
}

QString serialLineKey(const QString& name) {
    // Where the I/O library looks for a bare name; a COMn name stays as written.
    const QByteArray path = QFile::encodeName(name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name);
    struct stat info {};
    // stat() follows symlinks, so every name of one character device gives the same major and
    // minor numbers.
    if (stat(path.constData(), &info) == 0 && S_ISCHR(info.st_mode))
        return QStringLiteral("serial-device:%1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
    // realpath() allocates its result with malloc, hence the deleter. It returns null for a path
    // that does not exist, and the key then falls back to the name as given.
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.constData(), nullptr),
                                                               &std::free);
    return QStringLiteral("serial:%1").arg(resolved ? QFile::decodeName(resolved.get()) : name);
}

QString DeviceAddress::linkKey() const {
    return tcpAddress ? QStringLiteral("tcp:%1:%2").arg(*tcpAddress).arg(tcpPort)
                      : serialLineKey(serialDevice.value_or(QString()));
}

// "A,serial=ttyS0,unit=5" gives label A, serial device ttyS0 and unit 5. The label must come
// first; the other parts may stand in either order.
QString parseDeviceAddress(const QString& text, DeviceAddress& device) {
    const QString usage =
        QStringLiteral(
            "option --device needs LABEL,tcp=ADDR:PORT[,unit=N] or LABEL,serial=DEV[,unit=N], not \"%1\"")
            .arg(text);
    const QStringList parts = text.split(u',');
    // A folder name and an MQTT topic level: no separators, no wildcards, nothing hidden.
    static const QRegularExpression labelForm(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$"));
    // Clears what an earlier call left, since the checks for repeated keys below rely on empty
    // optionals.
    device = DeviceAddress{};
    device.label = parts.value(0);
    if (!labelForm.match(device.label).hasMatch())
        return QStringLiteral("device label \"%1\": use 1-64 letters, digits, '_', '-' or '.'")
            .arg(device.label);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Splits at the first '=' only, so a serial device name may itself contain one.
        const qsizetype eq = parts[i].indexOf(u'=');
        const QString key = parts[i].left(eq), value = eq < 0 ? QString() : parts[i].mid(eq + 1);
        if (eq < 0 || value.isEmpty())
            return usage;
        // A link is accepted only while none is set: a second tcp or serial, like a second unit or
        // an unknown key, falls through to the usage message.
        if (key == QLatin1String("tcp") && !device.tcpAddress && !device.serialDevice) {
            QString address;
            if (!parseTcpAddress(value, address, device.tcpPort))
                return usage;
            device.tcpAddress = address;
        } else if (key == QLatin1String("serial") && !device.tcpAddress && !device.serialDevice) {
            device.serialDevice = value;
        } else if (key == QLatin1String("unit") && !device.unit) {
            bool ok = false;
            const int unit = value.toInt(&ok);
            // 1 to 247 are the Modbus addresses of single devices; 0 is the broadcast address,
            // which no device answers.
            if (!ok || unit < 1 || unit > 247)
                return usage;
            device.unit = unit;
        } else {
            return usage;
        }
    }
    if (!device.tcpAddress && !device.serialDevice)
        return usage;
    return QString();
}
