#include "report/produce_report.h"

#include "core/language.h"
#include "core/settings.h"
#include "report/report_content.h"
#include "report/report_template.h"
#include "session/poll_table.h"
#include "widgets/file_dialogs.h"
#include "widgets/off_gui_thread.h"
#include "widgets/progresswnd.h"
#include "widgets/vxmsg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

namespace {

// "Text (*.ext)|*.ext||" (the string table's filter form) as a Qt name filter: "Text (*.ext)".
QString nameFilter(const QString& tableFilter) {
    return tableFilter.section(QLatin1Char('|'), 0, 0);
}

void showFailure(QWidget* owner, Str::Id textId) {
    vxMessage(owner, S(textId), S(Str::CaptionError), {.icon = VxIcon::Error});
}

// Writes the whole report; false when the disk refuses any of it (the partial file is removed).
bool writeReportFile(QFile& file, const std::string& report) {
    const bool written =
        file.write(report.data(), qint64(report.size())) == qint64(report.size()) && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // Only a regular file is ours to remove; a device such as /dev/full stays.
        if (QFileInfo(file.fileName()).isFile())
            file.remove();
        return false;
    }
    return true;
}

ReportFacts gatherFacts(const CSettings& settings, const CSnapshot& snapshot,
                        std::vector<QStringList> alarmRows, const DeviceIo& io) {
    ReportFacts facts;
    facts.deviceType = snapshot.deviceType.load();
    facts.firmware = snapshot.firmware.load();
    facts.unitAddress = settings.modbus_adr.load();
    facts.alarmRows = std::move(alarmRows);
    const unsigned unit = unsigned(facts.unitAddress);
    const unsigned attempts = attemptBudget(settings.modbus_responce.load());
    runOffGuiThread(WaitInput::Deferred, [&] { facts.log = readDeviceLog(io, unit, attempts); });
    facts.now = QDateTime::currentDateTime();
    return facts;
}

} // namespace

QString askReportPath(QWidget* owner) {
    CFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilter(S(Str::ReportFileFilter)));
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.selectFile(QStringLiteral("report.html"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

ReportOutcome produceReport(QWidget* owner, CSettings& settings, CSnapshot& snapshot,
                            std::vector<QStringList> alarmRows, DeviceIo io, const ReportOptions& options) {
    const QString path = options.choosePath ? options.choosePath(owner) : askReportPath(owner);
    if (path.isEmpty())
        return ReportOutcome::Cancelled;

    // Timers and window-system events keep running while the device is read, so the owner may be closed
    // meanwhile: both pointers follow that (the alarm rows are a copy already).
    const QPointer<QWidget> parent(owner);
    const QPointer<CProgressWnd> progress(new CProgressWnd(owner, QString(), S(Str::CreatingReportWait)));
    const auto closeProgress = qScopeGuard([&progress] { delete progress.data(); });
    progress->showNow();
    if (options.progressPause.count() > 0)
        pauseResponsive(options.progressPause, WaitInput::Deferred);

    const unsigned language = CLanguage::get();
    const ReportTemplate templ = loadReportTemplate(options.templatePath ? options.templatePath(language)
                                                                         : reportTemplatePath(language));
    if (templ.status != TemplateStatus::Ok) {
        const bool missing = templ.status == TemplateStatus::NotFound;
        showFailure(parent, missing ? Str::ReportTemplateMissing : Str::ReportTemplateUnreadable);
        return missing ? ReportOutcome::TemplateMissing : ReportOutcome::TemplateUnreadable;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        showFailure(parent, Str::ReportFileUncreatable);
        return ReportOutcome::FileFailed;
    }
    const ReportFacts facts = gatherFacts(settings, snapshot, std::move(alarmRows), io);
    if (!writeReportFile(file, buildReport(templ.bytes, facts))) {
        showFailure(parent, Str::ReportFileUncreatable);
        return ReportOutcome::FileFailed;
    }
    delete progress.data();

    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const QString question = formatS(Str::ReportSavedViewQuestion, qUtf8Printable(shownPath));
    if (vxMessage(parent, question, S(Str::AppName),
                  {.icon = VxIcon::Question, .buttons = VxButtons::YesNo}) == VxAnswer::Yes) {
        if (options.openReport)
            options.openReport(shownPath);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(shownPath));
    }
    return ReportOutcome::Written;
}
