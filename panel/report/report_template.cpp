/*
 * Maps a language to an embedded template and loads it as Windows-1251 bytes. Each failure returns
 * early with a status and no bytes, so callers must check the status first.
 */
#include "report/report_template.h"

#include "report/cp1251.h"

#include <QFile>

// The templates live in a static library; its resources are registered on first use.
static void registerReportResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(report);
        return true;
    }();
    (void)done;
}

QString reportTemplatePath(unsigned language) {
    switch (language) {
    case 0:
        return QStringLiteral(":/report/report-ru.html");
    case 1:
        return QStringLiteral(":/report/report-en.html");
    default:
        return {};
    }
}

ReportTemplate loadReportTemplate(const QString& path) {
    // Must precede the existence check, which could not find a ":/" path in unregistered
    // resources.
    registerReportResources();
    if (path.isEmpty() || !QFile::exists(path))
        return {TemplateStatus::NotFound, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {TemplateStatus::NotLoadable, {}};
    const QByteArray utf8 = file.readAll();
    // readAll has no error result of its own, so a partial read shows only here.
    if (file.error() != QFileDevice::NoError)
        return {TemplateStatus::NotLoadable, {}};
    auto bytes = utf8ToCp1251Strict(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!bytes)
        return {TemplateStatus::NotLoadable, {}};
    return {TemplateStatus::Ok, std::move(*bytes)};
}
