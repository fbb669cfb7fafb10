/*
 * Finds out why a serial port cannot be used by trying it in stages: whether the device path
 * exists, whether it opens, and whether it answers as a terminal. The first stage to fail supplies
 * the message, and an empty text means that all three passed. The descriptor is closed again
 * before returning.
 */
#include "mainwindow/port_diagnosis.h"

#include "core/language.h"
#include "core/port_name.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

QString serialOpenProblem(const QString& portName) {
    const QString shown = serialDevicePath(portName);
    const std::string path = shown.toStdString();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return inLanguage("Устройство %1 не найдено. Проверьте, что адаптер подключен, и выберите порт "
                          "в настройках программы.",
                          "There is no device %1. Check that the adapter is plugged in and choose the port "
                          "in the program settings.")
            .arg(shown);
    // O_NONBLOCK keeps the open from waiting for a carrier signal, which would stall the caller;
    // O_NOCTTY keeps the port from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return inLanguage("Нет прав на доступ к %1. Добавьте пользователя в группу dialout "
                              "(sudo usermod -aG dialout $USER) и войдите в систему заново.",
                              "No permission to use %1. Add your user to the dialout group "
                              "(sudo usermod -aG dialout $USER) and log in again.")
                .arg(shown);
        if (errno == EBUSY)
            return inLanguage("Порт %1 занят другой программой.", "The port %1 is in use by another program.")
                .arg(shown);
        return QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(strerror(errno)));
    }
    termios settings{};
    // tcgetattr fails on anything that is not a terminal, such as a plain file that opened without
    // trouble.
    const bool serial = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    if (!serial)
        return inLanguage("%1 не является последовательным портом.", "%1 is not a serial port.").arg(shown);
    return QString();
}
