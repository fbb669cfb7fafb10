/*
 * Starts a desktop system-information program, or shows a text window of facts when none is found
 * or the start fails. showSystemInfo drives both paths: findSystemInfoTool searches the names in
 * order, and systemFacts builds the fallback lines from Qt, /proc/meminfo and the settings.
 * Nothing is cached, so each call searches and reads afresh.
 */
#include "app_windows/system_info.h"

#include "core/language.h"
#include "core/paths.h"
#include "core/settings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QVBoxLayout>

namespace {

// "MemTotal:  16303468 kB" → the number of kB, or -1.
qint64 meminfoKb(const QByteArray& meminfo, const QByteArray& key) {
    // The colon belongs to the match, so a key cannot match a longer name that merely begins with
    // it.
    for (const QByteArray& line : meminfo.split('\n'))
        if (line.startsWith(key + ':')) {
            bool ok = false;
            // For "MemTotal:  16303468 kB", mid(9) drops the name and colon, trimmed() the
            // padding, and the first part of the split is "16303468".
            const qint64 kb = line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong(&ok);
            // toLongLong gives 0 on failure, so ok is what tells a bad number from a real 0.
            return ok ? kb : -1;
        }
    return -1;
}

// A negative amount means unknown and shows as "?". The division drops the fraction: 16303468 kB
// becomes "15921 MB".
QString megabytes(qint64 kb) {
    return kb < 0 ? QStringLiteral("?") : QStringLiteral("%1 MB").arg(kb / 1024);
}

} // namespace

QStringList systemInfoTools() {
    return {QStringLiteral("hardinfo2"),           QStringLiteral("hardinfo"),
            QStringLiteral("kinfocenter"),         QStringLiteral("gnome-system-monitor"),
            QStringLiteral("mate-system-monitor"), QStringLiteral("xfce4-taskmanager")};
}

QString findSystemInfoTool() {
    for (const QString& tool : systemInfoTools()) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QStringList systemFacts(const CSettings& settings) {
    QFile meminfoFile(QStringLiteral("/proc/meminfo"));
    // If the file cannot be opened, the empty text makes both memory amounts "?", and the other
    // facts still appear.
    const QByteArray meminfo = meminfoFile.open(QIODevice::ReadOnly) ? meminfoFile.readAll() : QByteArray();
    const QString folder =
        settings.db_new_path().isEmpty() ? AppPaths::defaultDatabaseFolder() : settings.db_new_path();
    return {
        inLanguage("Система: ", "System: ") + QSysInfo::prettyProductName(),
        inLanguage("Ядро: ", "Kernel: ") + QSysInfo::kernelType() + QLatin1Char(' ') +
            QSysInfo::kernelVersion(),
        inLanguage("Архитектура: ", "Architecture: ") + QSysInfo::currentCpuArchitecture(),
        inLanguage("Процессоров: ", "Processors: ") + QString::number(QThread::idealThreadCount()),
        inLanguage("Память: ", "Memory: ") + megabytes(meminfoKb(meminfo, "MemTotal")) +
            inLanguage(", свободно ", ", available ") + megabytes(meminfoKb(meminfo, "MemAvailable")),
        QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()),
        inLanguage("Файл настроек: ", "Settings file: ") + QDir::toNativeSeparators(settings.filePath()),
        inLanguage("Папка базы данных: ", "Database folder: ") + QDir::toNativeSeparators(folder),
    };
}

void showSystemInfo(QWidget* owner, const CSettings& settings) {
    const QString tool = findSystemInfoTool();
    if (!tool.isEmpty() && QProcess::startDetached(tool, {}))
        return;

    // The window lives on the stack and owns its child widgets, so they go when exec() returns and
    // this function ends.
    QDialog window(owner);
    window.setObjectName(QStringLiteral("systemFactsWindow"));
    window.setWindowTitle(S(Str::SystemInfoButton));
    auto* text = new QPlainTextEdit(systemFacts(settings).join(QLatin1Char('\n')), &window);
    text->setObjectName(QStringLiteral("systemFacts"));
    text->setReadOnly(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &window);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(text);
    layout->addWidget(buttons);
    window.resize(560, 260);
    window.exec();
}
