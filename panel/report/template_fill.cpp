/*
 * Replaces placeholders in one pass over the template bytes and maps their names to keywords.
 * Replacement text goes straight to the output and is not scanned again, so a "%%" in it stays as
 * it is.
 */
#include "report/template_fill.h"

#include <array>
#include <utility>

std::string fillTemplate(std::string_view templ, const PlaceholderReplace& replace) {
    std::string out;
    out.reserve(templ.size() + templ.size() / 2);
    std::string name;
    bool inside = false;
    const auto percentPairAt = [&](std::size_t i) {
        return templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == '%';
    };
    for (std::size_t i = 0; i < templ.size(); ++i) {
        // Tested before the length limit, so a name of exactly 50 bytes can still be closed. In
        // "a%%%b%%" the first two percent signs open and the third starts the name "%b".
        if (percentPairAt(i)) {
            if (inside)
                out += replace(name);
            name.clear();
            inside = !inside;
            ++i;
            continue;
        }
        if (!inside) {
            out += templ[i];
        } else if (name.size() < kPlaceholderNameMax) {
            name += templ[i];
        } else {
            // Too long for a name: this was ordinary text that happened to follow a "%%".
            inside = false;
            name.clear();
            out += templ[i];
        }
    }
    return out;
}

ReportKeyword reportKeyword(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, ReportKeyword>, 8> kKeywords = {{
        {"CURRENT_DATE", ReportKeyword::CurrentDate},
        {"CURRENT_TIME", ReportKeyword::CurrentTime},
        {"DEVICE_NAME", ReportKeyword::DeviceName},
        {"DEVICE_FIRMWARE", ReportKeyword::DeviceFirmware},
        {"DEVICE_LAN", ReportKeyword::DeviceLan},
        {"DEVICE_TIME", ReportKeyword::DeviceTime},
        {"EVENT_TABLE_DEVICE", ReportKeyword::EventTableDevice},
        {"EVENT_TABLE_DATA", ReportKeyword::EventTableData},
    }};
    // The first match wins, so a new keyword that extends an existing one must stand before it in
    // the table.
    for (const auto& [keyword, id] : kKeywords)
        if (name.starts_with(keyword))
            return id;
    return ReportKeyword::None;
}
