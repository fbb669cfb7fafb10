#pragma once
// Number conversions shared by the editor, the device transfer and the parameter file.
#include <QString>
#include <QStringView>

// Leading blanks and a sign allowed; stops at the first other character; no digits give 0.
// Values beyond the int range saturate instead of overflowing.
int parseLeadingInt(QStringView text);

// Same rules for a decimal number (C locale: '.' separates the fraction); no number gives 0.
// Infinity and NaN spellings are returned as such; callers decide what to do with them.
double parseLeadingDouble(QStringView text);

// Register value (tenths) of a one-decimal value: h = trunc((x + 0.005) * 100), then trunc(h / 100 * 10),
// in double precision. Any value with one decimal maps to x * 10 exactly; more decimals are rounded half
// up to hundredths and then cut to tenths. Negative values are converted by magnitude so that a value
// and its negation map to negated registers; results saturate at the int range.
int tenthsFromValue(float x);

