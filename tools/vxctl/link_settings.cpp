/*
 * Fills a CSettings in layers, a later layer replacing what an earlier one set: the settings file,
 * the link options, the device's own address, then the logging fields. Options not given leave the
 * value below them as it was. The database folder is worked out by a separate function that needs
 * no CSettings, so it can also be asked for directly.
 */
#include "link_settings.h"

#include "core/paths.h"
#include "core/port_name.h"
#include "core/settings.h"
#include "session/session.h"

#include <QDir>
#include <QFileInfo>

QString applyLinkOptions(const CtlOptions& options, CSettings& settings, const DeviceAddress* device) {
    const LinkOptions& link = options.link;
    if (!link.settingsFile.isEmpty()) {
        const QFileInfo file(link.settingsFile);
        if (!file.isFile() || !file.isReadable())
            return QStringLiteral("cannot read the settings file \"%1\"").arg(link.settingsFile);
        settings.setFilePath(file.absoluteFilePath());
        // Has to come before load(), so that loading already leaves autostart alone.
        settings.setManagesAutostart(false);
        QString problem; // with autostart left alone, only a file that was not read is reported
        settings.onMessage = [&problem](const QString& text) { problem = text; };
        settings.load();
        // The handler holds a reference to the local text above, so it must be gone before this
        // function returns.
        settings.onMessage = nullptr;
        if (!problem.isEmpty())
            return problem;
    }
    // The port is dereferenced on the strength of the address alone, so the options must carry
    // both or neither.
    if (link.tcpAddress) {
        settings.set_com_name(QString::fromLatin1(kTcpLinkName));
        settings.set_tcp_adr(*link.tcpAddress);
        settings.tcp_port = *link.tcpPort;
    }
    if (link.serialDevice)
        settings.set_com_name(*link.serialDevice);
    if (link.framing)
        settings.modbus_mode = *link.framing;
    if (link.speedIndex)
        settings.com_speed = *link.speedIndex;
    if (link.parityIndex)
        settings.com_parity = *link.parityIndex;
    if (link.stopIndex)
        settings.com_stop = *link.stopIndex;
    if (link.unit)
        settings.modbus_adr = *link.unit;
    if (link.timeoutMs)
        settings.modbus_timeout = *link.timeoutMs;
    if (link.retries)
        settings.modbus_responce = *link.retries;
    // Only the link and the unit come from the device; framing, speed, parity, stop bits, timeout
    // and retries stay as laid down above.
    if (device) {
        if (device->tcpAddress) {
            settings.set_com_name(QString::fromLatin1(kTcpLinkName));
            settings.set_tcp_adr(*device->tcpAddress);
            settings.tcp_port = device->tcpPort;
        } else {
            settings.set_com_name(device->serialDevice.value_or(QString()));
        }
        // A device without a unit gets 1, even when the file or the link options named another.
        settings.modbus_adr = device->unit.value_or(1);
    }

    settings.db_bEnable = options.command == Command::Log ? 1 : 0;
    if (options.periodSeconds)
        settings.db_dwTime = *options.periodSeconds;
    if (const QString folder = commandLineLogFolder(options, device); !folder.isEmpty())
        settings.set_db_new_path(folder);
    // Nothing vxctl does is saved back.
    settings.setChanged(false);
    return QString();
}

QString commandLineLogFolder(const CtlOptions& options, const DeviceAddress* device) {
    // Each device of a multi-device run logs into a folder of its own, named by its label.
    if (device) {
        const QString base = options.folder.isEmpty() ? AppPaths::defaultDatabaseFolder() : options.folder;
        // With folder "logs" and label "pump" this is logs/pump under the current directory; an
        // absolute base is kept as it is.
        return QDir(base).absoluteFilePath(device->label);
    }
    return options.folder.isEmpty() ? QString() : QDir(options.folder).absolutePath();
}
