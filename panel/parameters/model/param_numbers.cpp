/*
 * Converts typed text and floating-point values to integers without overflow. parseTypedNumber
 * reads a whole text into a TypedNumber that keeps the cut-off digits as flags, so that within can
 * judge the number as typed and rounded can round it afterwards. parseLeadingInt is the lenient
 * counterpart, and tenthsFromValue turns a stored float back into register tenths.
 */
#include "parameters/model/param_numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

qsizetype skipBlanks(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

// Converting NaN or an out-of-range double to int is undefined, so those cases are settled before
// the cast; NaN gives 0.
int saturate(double v) {
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

} // namespace

// Stops at the first non-digit: 12abc gives 12, and text without leading digits gives 0.
int parseLeadingInt(QStringView text) {
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        if (magnitude > (long long)INT_MAX + 1)
            magnitude = (long long)INT_MAX + 1; // keeps saturating without overflow
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    return int(value);
}

int TypedNumber::rounded() const {
    const long long magnitude = cutUnits + (roundsUp ? 1 : 0);
    return int(negative ? -magnitude : magnitude);
}

bool TypedNumber::within(int min, int max) const {
    // Cut-off digits make the magnitude a little larger than cutUnits, never as large as cutUnits + 1.
    const auto atMost = [this](long long bound) {
        return cutUnits < bound || (cutUnits == bound && !cutOff);
    };
    const auto atLeast = [this](long long bound) { return cutUnits >= bound; };
    // Negating swaps the limits, in long long because -INT_MIN does not fit an int. With minimum
    // 0, -0 passes but -0.04 does not.
    if (negative)
        return atLeast(-(long long)max) && atMost(-(long long)min);
    return atLeast(min) && atMost(max);
}

std::optional<TypedNumber> parseTypedNumber(QStringView text, int decimals) {
    // Far above every register, far below int overflow.
    constexpr long long kSaturated = 1'000'000'000LL;
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = skipBlanks(text);
    qsizetype end = text.size();
    while (end > i && isBlank(text[end - 1]))
        --end;
    TypedNumber number;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        number.negative = text[i] == u'-';
        ++i;
    }
    long long& units = number.cutUnits;
    int digits = 0;
    for (; i < end && isDigit(text[i]); ++i, ++digits)
        units = std::min(units * 10 + (text[i].unicode() - u'0'), kSaturated);
    for (int d = 0; d < decimals; ++d)
        units = std::min(units * 10, kSaturated);
    // With no decimals the separator stays unread, and the end test below then refuses 5.0.
    if (decimals > 0 && i < end && (text[i] == u'.' || text[i] == u',')) {
        ++i;
        long long scale = 1;
        for (int d = 0; d < decimals; ++d)
            scale *= 10;
        for (int place = 0; i < end && isDigit(text[i]); ++i, ++place, ++digits) {
            const int digit = text[i].unicode() - u'0';
            if (place < decimals) {
                scale /= 10;
                units = std::min(units + digit * scale, kSaturated);
                continue;
            }
            // With one decimal, 2.349 leaves 23 units and does not round up, since only the 4
            // counts.
            if (place == decimals)
                number.roundsUp = digit >= 5; // the first digit cut off decides, once
            number.cutOff = number.cutOff || digit != 0;
        }
    }
    // Digits count on both sides of the separator, so .5 and 5. are accepted with one decimal,
    // while a lone separator or trailing text is refused.
    if (digits == 0 || i != end)
        return std::nullopt;
    return number;
}

int tenthsFromValue(float x) {
    const double magnitude = std::fabs(double(x));
    // The 0.005 rounds to hundredths and absorbs float error; tenths are then cut, not rounded.
    // 2.3f, stored just below 2.3, gives 230 and then 23; 2.36f gives 236 and also 23.
    const double hundredths = std::trunc((magnitude + 0.005) * 100.0);
    const double tenths = std::trunc(hundredths / 100.0 * 10.0);
    return saturate(x < 0 ? -tenths : tenths);
}
