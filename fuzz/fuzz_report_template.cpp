// The report template on arbitrary bytes: reading a template (UTF-8 to Windows-1251) and filling its
// placeholders. Text outside placeholders is copied byte for byte.
#include "fuzz_support.h"
#include "report/cp1251.h"
#include "report/template_fill.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto converted = utf8ToCp1251Strict(text))
        (void)fromCp1251(*converted);

    unsigned placeholders = 0;
    const std::string filled = fillTemplate(text, [&](std::string_view name) {
        ++placeholders;
        vxfuzz::require(name.size() <= kPlaceholderNameMax, "placeholder names stay short");
        (void)reportKeyword(name);
        return std::string("<>");
    });
    if (text.find("%%") == std::string_view::npos)
        vxfuzz::require(filled == text, "a template without placeholders is copied unchanged");
    (void)placeholders;
    return 0;
}
