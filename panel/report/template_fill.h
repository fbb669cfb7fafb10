#pragma once
// Fills a report template: every placeholder "%%NAME%%" is replaced by a text, every other byte is
// copied unchanged. Plain bytes in, plain bytes out, so that the template's own encoding passes through.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Longest placeholder name: a name that reaches its 51st byte is not a placeholder after all.
inline constexpr std::size_t kPlaceholderNameMax = 50;

// The replacement of a placeholder name (the bytes between the two "%%" pairs). An unterminated
// placeholder at the end of the template is dropped.
using PlaceholderReplace = std::function<std::string(std::string_view name)>;
std::string fillTemplate(std::string_view templ, const PlaceholderReplace& replace);

// The report's placeholders, in the order in which a name is compared with them. A name matches a
// keyword when it begins with it, so "DEVICE_TIME_X" still means DEVICE_TIME.
enum class ReportKeyword {
    None,
    CurrentDate,
    CurrentTime,
    DeviceName,
    DeviceFirmware,
    DeviceLan,
    DeviceTime,
    EventTableDevice,
    EventTableData,
};
ReportKeyword reportKeyword(std::string_view name);
