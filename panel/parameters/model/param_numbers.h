#pragma once
// Number conversions shared by the editor, the device transfer and the parameter file.
#include <QString>
#include <QStringView>
#include <optional>

// Leading blanks and a sign allowed; stops at the first other character; no digits give 0.
// Values beyond the int range saturate instead of overflowing.
int parseLeadingInt(QStringView text);

// A decimal number as the operator types it and a parameter file holds it, kept as written: blanks around
// it, an optional sign, digits, and for decimals 1 a fraction after '.' or ',' (either mark, whatever the
// language). Anything else (trailing text, hex, exponents, a fraction in a whole number, no digits at all)
// is no TypedNumber. Values too large for any register saturate far outside every range.
struct TypedNumber {
    bool negative = false;
    long long cutUnits = 0; // magnitude in units of 10^-decimals, further digits cut off
    bool cutOff = false;    // a non-zero digit was cut off
    bool roundsUp = false;  // the first digit cut off is 5 or more

    // Rounded half up to units of 10^-decimals: what is shown and written.
    int rounded() const;
    // Whether the number itself, not its rounding, lies within [min, max] (in those units).
    bool within(int min, int max) const;
};
std::optional<TypedNumber> parseTypedNumber(QStringView text, int decimals);

// Register value (tenths) of a one-decimal value: h = trunc((x + 0.005) * 100), then trunc(h / 100 * 10),
// in double precision. Any value with one decimal maps to x * 10 exactly; more decimals are rounded half
// up to hundredths and then cut to tenths. Negative values are converted by magnitude so that a value
// and its negation map to negated registers; results saturate at the int range.
int tenthsFromValue(float x);
