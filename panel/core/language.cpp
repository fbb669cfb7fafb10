#include "core/language.h"

#include <atomic>
#include <iterator>
#include <string_view>

namespace {

struct TextEntry {
    unsigned id;
    std::u16string_view russian;
    std::u16string_view english;
};

// The table data is kept as one reviewable line per id; the empty u"" prefix makes every
// literal a UTF-16 one.
#define VX_TEXT(id, name, russian, english) TextEntry{id, u"" russian, u"" english},
constexpr TextEntry kTable[] = {
#include "core/strings/strings.def"
};
#undef VX_TEXT

// Each text must fit the fixed 512-unit slot that the rest of the program was laid out for.
constexpr std::size_t kMaxTextUnits = 511;

constexpr bool tableIsWellFormed() {
    for (unsigned i = 0; i < std::size(kTable); ++i) {
        if (kTable[i].id != i || kTable[i].russian.size() > kMaxTextUnits ||
            kTable[i].english.size() > kMaxTextUnits)
            return false;
    }
    return true;
}
static_assert(std::size(kTable) == CLanguage::kCount, "the string table must hold every id");
static_assert(tableIsWellFormed(), "string table ids out of order or a text too long");

std::atomic<unsigned> g_language{CLanguage::kRussian};

} // namespace

bool CLanguage::set(unsigned language) {
    if (language > kEnglish)
        return false;
    g_language.store(language, std::memory_order_relaxed);
    return true;
}

unsigned CLanguage::get() {
    return g_language.load(std::memory_order_relaxed);
}

QString CLanguage::text(Str::Id id) {
    return text(id, get());
}

QString CLanguage::text(Str::Id id, unsigned language) {
    if (id >= kCount || language > kEnglish)
        return QString();
    const std::u16string_view view = language == kRussian ? kTable[id].russian : kTable[id].english;
    if (view.empty())
        return QString();
    // The table is static for the whole run, so the text can point into it without a copy.
    return QString::fromRawData(reinterpret_cast<const QChar*>(view.data()), qsizetype(view.size()));
}
