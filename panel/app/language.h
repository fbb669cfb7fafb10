#pragma once
// Process-wide language selector and the bilingual string table.
#include <QString>

class CLanguage {
public:
    static constexpr unsigned kRussian = 0;
    static constexpr unsigned kEnglish = 1;
    static constexpr unsigned kCount = 499; // ids 0..498

    // Returns false (language unchanged) for an index above 1.
    static bool set(unsigned language);
    static unsigned get();

    // Text of an id in the current language; empty for id >= kCount.
    static QString text(unsigned id);
    static QString text(unsigned id, unsigned language);
};

// Shorthand used throughout the windows.
inline QString S(unsigned id) { return CLanguage::text(id); }
