/*
 * Asks for a typed word and ends with Accepted only when it matches. The edit field copies each
 * change into m_typed, onOk checks that copy, and confirm() runs the whole exchange for a caller
 * who needs just yes or no. A wrong word leaves the dialog open for another try.
 */
#include "widgets/confdialog.h"

#include "core/language.h"
#include "widgets/vxmsg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool isConfirmationWord(const QString& typed) {
    return typed == S(Str::ConfirmWord);
}

CConfDialog::CConfDialog(QWidget* parent)
    : QDialog(parent), m_edit(new QLineEdit(this)), m_ok(new QPushButton(S(Str::ConfirmOk), this)),
      m_cancel(new QPushButton(S(Str::ConfirmCancel), this)) {
    setObjectName(QStringLiteral("confDialog"));
    setWindowTitle(S(Str::ConfirmCaption));
    auto* text = new QLabel(S(Str::ConfirmExplanation), this);
    text->setObjectName(QStringLiteral("explanation"));
    text->setWordWrap(true);
    m_edit->setObjectName(QStringLiteral("confirmationEdit"));
    m_edit->setAlignment(Qt::AlignCenter);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a dialog are auto-default unless told otherwise: with the focus on OK, Enter
    // would press OK. Switched off, Enter goes to Cancel there too.
    m_ok->setAutoDefault(false);
    m_cancel->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_edit);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_typed = t; });
    connect(m_ok, &QPushButton::clicked, this, &CConfDialog::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CConfDialog::onOk() {
    if (isConfirmationWord(m_typed)) {
        accept();
        return;
    }
    // The dialog is not closed and the typed text stays, so the operator can correct it.
    vxMessage(this, S(Str::ConfirmInputWrong), S(Str::ConfirmCaption),
              {.icon = VxIcon::Error, .topmost = true});
}

void CConfDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject the dialog on Escape, so the key must not reach it; other keys, Enter
    // among them, do.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CConfDialog::confirm(QWidget* parent) {
    CConfDialog dlg(parent);
    // The word is checked again because accept() is public: an Accepted result that did not come
    // through onOk does not count as a confirmation.
    return dlg.exec() == QDialog::Accepted && isConfirmationWord(dlg.typedText());
}
