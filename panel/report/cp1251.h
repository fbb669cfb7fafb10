#pragma once
// Windows-1251, the encoding of the report files (browsers read it from the charset the file declares).
#include <QString>
#include <optional>
#include <string>
#include <string_view>

// Every character that Windows-1251 lacks becomes "?".
std::string toCp1251(const QString& text);
// Nothing when the text holds a character that Windows-1251 lacks (or is not valid UTF-8).
std::optional<std::string> utf8ToCp1251Strict(std::string_view utf8);
QString fromCp1251(std::string_view bytes);
