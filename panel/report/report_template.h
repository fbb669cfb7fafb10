#pragma once
// The two report templates compiled into the program (Russian and English), handed out in
// Windows-1251, the encoding their charset declaration names.
#include <QString>
#include <string>

enum class TemplateStatus { Ok, NotFound, NotLoadable };

struct ReportTemplate {
    TemplateStatus status = TemplateStatus::NotFound;
    std::string bytes; // Windows-1251
};

// Resource path of the template for a language (0 Russian, 1 English); empty for any other.
QString reportTemplatePath(unsigned language);

// Reads a UTF-8 template and converts it: NotFound when there is no such file, NotLoadable when it
// cannot be read or holds a character that Windows-1251 lacks.
ReportTemplate loadReportTemplate(const QString& path);
