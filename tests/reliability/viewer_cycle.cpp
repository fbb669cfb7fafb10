/*
 * Puts the database viewer through one full round of use per run() call and reports through the
 * m_say callback: a line starting with "v" counts a finished cycle, one starting with "x" names a
 * problem. The constructor replaces the confirmation, the file choice and the message boxes with
 * ready answers, so no step waits for a user. The message hook gathers texts in m_messages, which
 * run() empties at its start and judges at its end.
 */
#include "viewer_cycle.h"

#include "database/store/measure_db.h"
#include "widgets/vxmsg.h"
#include "widgets/xlabel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>
#include <algorithm>

// VX_VIEWER_SKIP is a comma-separated list of steps to leave out: "backup,csv" leaves only the
// delete after the refresh.
ViewerCycle::ViewerCycle(CSettings& settings, QString dayFile, QString scratch,
                         std::function<void(const QString&)> say)
    : m_viewer(settings), m_dayFile(std::move(dayFile)), m_scratch(std::move(scratch)),
      m_skip(QString::fromLocal8Bit(qgetenv("VX_VIEWER_SKIP")).split(u',', Qt::SkipEmptyParts)),
      m_say(std::move(say)) {
    m_viewer.confirm = [](QWidget*) { return true; };
    m_viewer.chooseExportFile = [this](QWidget*, const QString&, const QString&, const QString&) {
        return QDir(m_scratch).filePath(QStringLiteral("export.csv"));
    };
    // The hook captures this, so the object has to outlive every message shown through it.
    setVxMessageHook([this](const QString& text, const QString&, VxButtons buttons) {
        m_messages << text;
        return buttons == VxButtons::YesNo ? VxAnswer::Yes : VxAnswer::Ok;
    });
    m_viewer.show();
}

void ViewerCycle::run() {
    m_messages.clear();
    const QString name = QFileInfo(m_dayFile).fileName();
    m_viewer.listFiles(m_dayFile);
    const int row = rowOf(name);
    // Returning here also skips the "v" line, so a cycle that could not open the file is not
    // counted.
    if (row < 0)
        return problem(QStringLiteral("today's file is not listed"));
    m_viewer.openFileRow(row);
    if (!m_viewer.fileOpen())
        return problem(QStringLiteral("today's file does not open: ") +
                       m_messages.join(QStringLiteral(" | ")));
    // Entries in the series list sit one below their column index: column 5 would be entry 4.
    m_viewer.seriesList(0)->setCurrentIndex(CMeasureDb::columnIndex(QStringLiteral("lnbvol")) - 1);
    m_viewer.onRefresh();
    const int counted = m_viewer.countLabel()->text().toInt();
    if (!skipped("backup"))
        m_viewer.onBackup();
    if (!skipped("csv")) {
        const QString csv = QDir(m_scratch).filePath(QStringLiteral("export.csv"));
        // An export left by the previous cycle must not pass for this one's.
        QFile::remove(csv);
        m_viewer.onExportCsv();
        QFile file(csv);
        // The header line is taken off: 11 line ends make 10 rows. A file that does not open gives
        // -1, which is below even a count of 0 and so is reported.
        const int lines = file.open(QIODevice::ReadOnly) ? int(file.readAll().count("\r\n")) - 1 : -1;
        // Only fewer rows are a problem, since the logger may add some between the count and the
        // export.
        if (lines < counted)
            problem(
                QStringLiteral("CSV export has %1 rows, the file had %2 before it").arg(lines).arg(counted));
    }
    if (!skipped("delete")) {
        m_viewer.fileList()->setCurrentItem(m_viewer.fileList()->topLevelItem(rowOf(name)));
        m_viewer.onDelete();
        if (!QFile::exists(m_dayFile))
            problem(QStringLiteral("the live file was deleted"));
        // The file still being there is not enough; the viewer must also have told the user that
        // it refused.
        if (std::none_of(m_messages.begin(), m_messages.end(), [](const QString& t) {
                return t.startsWith(QLatin1String("Can not delete file."));
            }))
            problem(QStringLiteral("the delete was not refused"));
    }
    for (const QString& text : m_messages)
        if (!text.startsWith(QLatin1String("Backup saved successfully.")) &&
            !text.startsWith(QLatin1String("File already exists. Overwrite?")) &&
            !text.startsWith(QLatin1String("Can not delete file.")))
            problem(QStringLiteral("message: ") + text);
    m_say(QStringLiteral("v %1").arg(++m_cycles));
}

int ViewerCycle::rowOf(const QString& name) {
    const auto found = m_viewer.fileList()->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? -1 : m_viewer.fileList()->indexOfTopLevelItem(found.front());
}

void ViewerCycle::problem(const QString& text) {
    m_say(QStringLiteral("x ") + text);
}
