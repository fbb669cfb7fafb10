#pragma once
// Number conversions shared by the editor, the device transfer and the parameter file.
#include <QString>
#include <QStringView>
#include <optional>

// Leading blanks and a sign allowed; stops at the first other character; no digits give 0.
// Values beyond the int range saturate instead of overflowing.
int parseLeadingInt(QStringView text);

// A value typed by the operator, in units of 10^-decimals (decimals 0 or 1): blanks around it, an optional
// sign, digits, and for decimals 1 a fraction after '.' or ',' (either mark, whatever the language), rounded
// half up to one decimal. Anything else (trailing text, hex, exponents, a fraction in a whole number, no
// digits at all) gives nullopt. Values too large for any register saturate far outside every range.
std::optional<int> parseTypedValue(QStringView text, int decimals);

// Register value (tenths) of a one-decimal value: h = trunc((x + 0.005) * 100), then trunc(h / 100 * 10),
// in double precision. Any value with one decimal maps to x * 10 exactly; more decimals are rounded half
// up to hundredths and then cut to tenths. Negative values are converted by magnitude so that a value
// and its negation map to negated registers; results saturate at the int range.
int tenthsFromValue(float x);
