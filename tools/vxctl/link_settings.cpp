#include "link_settings.h"

#include "session.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>

QString applyLinkOptions(const CtlOptions& options, CSettings& settings) {
    const LinkOptions& link = options.link;
    if (!link.settingsFile.isEmpty()) {
        const QFileInfo file(link.settingsFile);
        if (!file.isFile() || !file.isReadable())
            return QStringLiteral("cannot read the settings file \"%1\"").arg(link.settingsFile);
        settings.setFilePath(file.absoluteFilePath());
        settings.setManagesAutostart(false);
        QString problem; // with autostart left alone, only a file that was not read is reported
        settings.onMessage = [&problem](const QString& text) { problem = text; };
        settings.load();
        settings.onMessage = nullptr;
        if (!problem.isEmpty())
            return problem;
    }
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

    settings.db_bEnable = options.command == Command::Log ? 1 : 0;
    if (options.periodSeconds)
        settings.db_dwTime = *options.periodSeconds;
    if (!options.folder.isEmpty())
        settings.set_db_new_path(QDir(options.folder).absolutePath());
    // Nothing vxctl does is saved back.
    settings.setChanged(false);
    return QString();
}
