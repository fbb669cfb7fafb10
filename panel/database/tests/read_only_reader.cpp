/*
 * Counts a table's rows in a separate sqlite3 process that has lost write access, then sorts its
 * exit code and output into a row count or a complaint.
 */
#include "read_only_reader.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

ReadOnlyReading countRowsAsReadOnlyUser(const QString& path) {
    ReadOnlyReading reading;
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const bool root = geteuid() == 0;
    if (sqlite3.isEmpty() || (root && setpriv.isEmpty()))
        return reading;
    reading.possible = true;

    // Escaped so that a ? or # in the path is not taken as URI syntax: a?b.mdb becomes a%3Fb.mdb.
    const QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
                        QStringLiteral("?mode=ro");
    const QStringList query{uri, QStringLiteral("SELECT count(*) FROM VX742_table")};
    QProcess tool;
    const QByteArray folder = QFileInfo(path).absolutePath().toLocal8Bit();
    struct stat before {};
    // Root passes permission checks whatever the folder's mode, so it has to change user instead.
    if (root) {
        tool.start(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", sqlite3} + query);
    } else {
        stat(folder.constData(), &before);
        chmod(folder.constData(), 0555);
        tool.start(sqlite3, query);
    }
    tool.waitForFinished(60'000);
    // The mask drops the file type bits: 040755 gives 0755.
    if (!root)
        chmod(folder.constData(), before.st_mode & 07777);

    // Tells a real count of 0 from empty output, which toInt also turns into 0.
    bool number = false;
    const int rows = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed().toInt(&number);
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 && number)
        reading.rows = rows;
    else
        reading.complaint = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
    return reading;
}
