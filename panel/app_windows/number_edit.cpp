#include "app_windows/number_edit.h"

#include <QIntValidator>

namespace {

// QIntValidator lets a number above the range stand while it has no more digits than the maximum
// (70000 in a field up to 65535); here it is refused at once, so the field never shows a number that
// would not be taken.
class StrictIntValidator : public QIntValidator {
  public:
    using QIntValidator::QIntValidator;
    State validate(QString& input, int& pos) const override {
        const State state = QIntValidator::validate(input, pos);
        if (state != Intermediate || input.isEmpty())
            return state;
        bool ok = false;
        const qlonglong number = input.toLongLong(&ok);
        return ok && number > top() ? Invalid : state;
    }
};

} // namespace

CNumberEdit::CNumberEdit(int minimum, int maximum, QWidget* parent) : QLineEdit(parent) {
    setValidator(new StrictIntValidator(minimum, maximum, this));
    connect(this, &QLineEdit::textEdited, this, &CNumberEdit::edited);
}

int CNumberEdit::minimum() const {
    return static_cast<const QIntValidator*>(validator())->bottom();
}

int CNumberEdit::maximum() const {
    return static_cast<const QIntValidator*>(validator())->top();
}

void CNumberEdit::setValue(int value) {
    m_value = value;
    setText(QString::number(value));
}

void CNumberEdit::edited(const QString&) {
    // Text that is only on its way to a number (empty, or above the range) keeps the last value.
    if (!hasAcceptableInput())
        return;
    m_value = text().toInt();
    emit valueEdited(m_value);
}
