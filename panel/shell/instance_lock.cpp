#include "shell/instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString guardPath(const QString& homeFolder, const char* suffix) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray home = QDir(homeFolder).absolutePath().toUtf8();
    const QString name =
        QStringLiteral("vxpanel-%1%2")
            .arg(QString::fromLatin1(
                     QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16)),
                 QLatin1String(suffix));
    return QDir(dir).filePath(name);
}

int lockRetrying(int fd, int operation) {
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

int openLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

} // namespace

CInstanceGuard::CInstanceGuard(const QString& homeFolder) {
    m_fd = openLockFile(guardPath(homeFolder, ".lock"));
    if (m_fd < 0)
        return; // no runtime folder to lock in: run as if alone rather than refuse to start
    // Checks of copies starting together take turns, so that none slips in while another turns its
    // exclusive lock into a shared one.
    const int turn = openLockFile(guardPath(homeFolder, ".check"));
    if (turn >= 0)
        lockRetrying(turn, LOCK_EX);
    // Each running copy holds a shared lock; an exclusive one succeeds only while no copy runs. The copy
    // that finds itself alone keeps only a shared lock, so that later copies can join it.
    if (lockRetrying(m_fd, LOCK_EX | LOCK_NB) != 0)
        m_otherCopy = errno == EWOULDBLOCK;
    lockRetrying(m_fd, LOCK_SH);
    if (turn >= 0)
        ::close(turn);
}

CInstanceGuard::~CInstanceGuard() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<CInstanceGuard> takeInstanceLock(const QString& homeFolder) {
    auto guard = std::make_unique<CInstanceGuard>(homeFolder);
    if (guard->otherCopyRunning())
        return nullptr;
    return guard;
}
