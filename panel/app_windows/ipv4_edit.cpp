/*
 * Converts IPv4 addresses between dotted text and a 32-bit number with the first part in the top
 * byte, and provides a line edit for them. parseIpv4() rejects malformed text, while
 * ipv4FromField() makes an address of whatever a half-filled field holds. The validator reports
 * incomplete text as Intermediate so that typing can go on.
 */
#include "app_windows/ipv4_edit.h"

#include <QStringList>
#include <algorithm>

namespace {

constexpr int kParts = 4;
constexpr int kMaxDigits = 3;

// True for an empty string, so callers test for that themselves. It keeps out the signs and blanks
// that toInt() would accept.
bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

std::optional<std::uint32_t> parseIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != kParts)
        return std::nullopt;
    std::uint32_t address = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > kMaxDigits || !allDigits(part))
            return std::nullopt;
        const int number = part.toInt();
        if (number > 255)
            return std::nullopt;
        address = (address << 8) | std::uint32_t(number);
    }
    return address;
}

QString ipv4Text(std::uint32_t address) {
    return QString::asprintf("%d.%d.%d.%d", int(address >> 24), int((address >> 16) & 0xFF),
                             int((address >> 8) & 0xFF), int(address & 0xFF));
}

QString ipv4FieldText(const QString& stored) {
    // Stored text that does not parse is shown as 255.255.255.255.
    return ipv4Text(parseIpv4(stored).value_or(0xFFFFFFFFu));
}

std::uint32_t ipv4FromField(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    std::uint32_t address = 0;
    for (int i = 0; i < kParts; ++i) {
        const int number = i < parts.size() ? parts[i].toInt() : 0; // an empty part gives 0
        // Missing parts count as 0 and large ones are cut to 255: "1..300" gives 1.0.255.0.
        address = (address << 8) | std::uint32_t(std::clamp(number, 0, 255));
    }
    return address;
}

QValidator::State CIpv4Validator::validate(QString& input, int&) const {
    const QStringList parts = input.split(QLatin1Char('.'));
    if (parts.size() > kParts)
        return Invalid;
    bool complete = parts.size() == kParts;
    for (const QString& part : parts) {
        if (part.size() > kMaxDigits || !allDigits(part) || part.toInt() > 255)
            return Invalid;
        // "10." splits into "10" and an empty part: Intermediate. "256" is already Invalid.
        complete = complete && !part.isEmpty();
    }
    return complete ? Acceptable : Intermediate;
}

CIpv4Edit::CIpv4Edit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new CIpv4Validator(this));
}

QSize CIpv4Edit::minimumSizeHint() const {
    // Room for the widest address, "255.255.255.255", with the field's frame and text margins.
    const QSize base = QLineEdit::minimumSizeHint();
    const int text = fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255 "));
    const QMargins m = textMargins();
    return QSize(std::max(base.width(), text + m.left() + m.right() + 14), base.height());
}

QSize CIpv4Edit::sizeHint() const {
    const QSize base = QLineEdit::sizeHint();
    // Keeps the preferred width from falling below the minimum.
    return QSize(std::max(base.width(), minimumSizeHint().width()), base.height());
}
