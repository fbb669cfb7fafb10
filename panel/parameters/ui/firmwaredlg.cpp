/*
 * Offers the versions from kFirstVersion to kLastVersion in a list and ends the dialog only
 * through the OK button. onOk() stores the chosen number before it ends the dialog, so the caller
 * reads chosenVersion() after exec() has returned Accepted. Until then the number is 0.
 */
#include "parameters/ui/firmwaredlg.h"

#include "core/language.h"
#include "parameters/model/param_numbers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

CFirmwareDlg::CFirmwareDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_list(new QComboBox(this)), m_ok(new QPushButton(S(Str::FirmwareOk), this)) {
    setObjectName(QStringLiteral("firmwareDlg"));
    setWindowTitle(S(Str::FirmwareCaption));
    m_list->setObjectName(QStringLiteral("versionList"));
    m_list->setEditable(false);
    for (int v = kFirstVersion; v <= kLastVersion; ++v)
        m_list->addItem(QString::asprintf("%d", v));
    // Preselects the last entry: ten versions, index 9, the text "19".
    m_list->setCurrentIndex(m_list->count() - 1);
    m_ok->setObjectName(QStringLiteral("okButton"));
    // An auto-default button with the focus would be clicked by Enter.
    m_ok->setAutoDefault(false);
    auto* text = new QLabel(
        QString(S(Str::FirmwareQuestion)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    text->setObjectName(QStringLiteral("questionText"));
    text->setWordWrap(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0);
    layout->addWidget(m_ok, 0, 1);
    layout->addWidget(text, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    connect(m_ok, &QPushButton::clicked, this, &CFirmwareDlg::onOk);
}

void CFirmwareDlg::onOk() {
    if (m_list->currentIndex() < 0) {
        // Uses done(), because reject() is overridden to do nothing; m_nFirmware stays 0.
        done(QDialog::Rejected);
        return;
    }
    m_nFirmware = parseLeadingInt(m_list->currentText());
    done(QDialog::Accepted);
}

// Swallowed here, as QDialog would click a default button on Enter and call reject() on Escape.
void CFirmwareDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CFirmwareDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}
