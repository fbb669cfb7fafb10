#include "instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

std::unique_ptr<QLockFile> takeInstanceLock(const QString& homeFolder) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray home = QDir(homeFolder).absolutePath().toUtf8();
    const QString name = QStringLiteral("vxpanel-%1.lock")
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16)));
    auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(name));
    // Only a dead owner makes the lock stale; by default Qt would also take it from a copy that has
    // simply been running for more than 30 seconds.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}
