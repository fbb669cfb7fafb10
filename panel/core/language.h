#pragma once
// Process-wide language selector and the bilingual string table.
#include "core/strings/string_id.h"

#include <QString>

class CLanguage {
  public:
    static constexpr unsigned kRussian = 0;
    static constexpr unsigned kEnglish = 1;
    static constexpr unsigned kCount = 540; // ids 0..539

    // Returns false (language unchanged) for an index above 1.
    static bool set(unsigned language);
    static unsigned get();

    // Text of an id in the current language; empty for an id past the table.
    static QString text(Str::Id id);
    static QString text(Str::Id id, unsigned language);
};

// Shorthand used throughout the windows.
inline QString S(Str::Id id) {
    return CLanguage::text(id);
}

// Text of an id used as a printf-style format ("%d", "%.1f", "%s"); %s takes UTF-8.
template <class... Args> QString formatS(Str::Id id, Args... args) {
    return QString::asprintf(S(id).toUtf8().constData(), args...);
}

// Text of an id that marks its link with a bare <a>, given the link's target.
inline QString linkedS(Str::Id id, const QString& target) {
    return S(id).replace(QStringLiteral("<a>"),
                         QStringLiteral("<a href=\"") + target + QStringLiteral("\">"));
}

// For the few texts that are not in the table: the current language picks one of two UTF-8 literals.
inline QString inLanguage(const char* russian, const char* english) {
    return QString::fromUtf8(CLanguage::get() == CLanguage::kRussian ? russian : english);
}
