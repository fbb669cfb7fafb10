#pragma once
// The device's IPv4 address field: a line edit that takes only what can become a dotted address.
#include <QLineEdit>
#include <QString>
#include <QValidator>
#include <cstdint>
#include <optional>

// Four decimal numbers 0..255 separated by dots, nothing else.
std::optional<std::uint32_t> parseIpv4(const QString& text);
QString ipv4Text(std::uint32_t address); // "%d.%d.%d.%d", most significant byte first

// What the field shows for a stored address text: a text that is no dotted IPv4 address shows as
// 255.255.255.255.
QString ipv4FieldText(const QString& stored);
// The address of a field's text; numbers not typed yet count as 0 ("192.168." is 192.168.0.0).
std::uint32_t ipv4FromField(const QString& text);

class CIpv4Validator : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class CIpv4Edit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CIpv4Edit(QWidget* parent = nullptr);
    std::uint32_t address() const { return ipv4FromField(text()); }
    void setAddress(std::uint32_t address) { setText(ipv4Text(address)); }
    // Never narrower than the widest address.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};
