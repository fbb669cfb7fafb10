#include "param_numbers.h"

#include <QByteArray>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

qsizetype skipBlanks(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                               text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    return i;
}

int saturate(double v) {
    // Only NaN differs from itself. It would fail both limit tests below, and converting it to int
    // is undefined.
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

} // namespace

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
        // The cap is one above INT_MAX, so that "-2147483648" still negates to exactly INT_MIN; a
        // positive value at the cap is cut to INT_MAX below.
        if (magnitude > (long long)INT_MAX + 1)
            magnitude = (long long)INT_MAX + 1; // keeps saturating without overflow
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    return int(value);
}

double parseLeadingDouble(QStringView text) {
    // strtod wants bytes; only ASCII can be part of a number, anything else ends it.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() == 0 || c.unicode() > 0x7F)
            break;
        bytes.append(char(c.unicode()));
    }
    // The C locale is kept by Qt programs (Qt resets LC_NUMERIC), so '.' is the decimal separator.
    return std::strtod(bytes.constData(), nullptr);
}

int tenthsFromValue(float x) {
    const double magnitude = std::fabs(double(x));
    // The added half hundredth makes up for floats stored just below their decimal value: 0.7f is
    // about 0.69999999, which gives 70 hundredths and then 7 tenths, where plain truncation would
    // give 6.
    const double hundredths = std::trunc((magnitude + 0.005) * 100.0);
    const double tenths = std::trunc(hundredths / 100.0 * 10.0);
    return saturate(x < 0 ? -tenths : tenths);
}

