/*
 * Turns a port name into a device path by its text alone, without looking for the device.
 */
#include "core/port_name.h"

#include <QRegularExpression>

QString serialDevicePath(const QString& name) {
    if (name.startsWith(QLatin1Char('/')))
        return name;
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"));
    const auto match = com.match(name);
    if (match.hasMatch()) {
        const unsigned number = match.captured(1).toUInt();
        // COM0, or a number too big for toUInt() (which then gives 0), falls through to /dev/.
        if (number >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    }
    return QStringLiteral("/dev/") + name;
}
