/*
 * Asks for a date and time, prefilled with the chart's start or the present moment, and keeps the
 * answer as a day count in m_time. onGo() closes the dialog only once the text can be parsed; the
 * caller reads the result after acceptance.
 */
#include "database/ui/goto_dlg.h"

#include "core/colorref.h"
#include "core/language.h"
#include "core/settings.h"
#include "database/viewer_model/viewer_model.h"
#include "widgets/vxmsg.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CGotoDlg::CGotoDlg(QWidget* owner, double start, const CSettings& settings)
    : QDialog(owner), m_edit(new QLineEdit(this)), m_go(new QPushButton(S(Str::GoToButton), this)) {
    setObjectName(QStringLiteral("goToDialog"));
    setWindowTitle(S(Str::GoToCaption));
    // The labels are children of the dialog and inherit these colours from its palette.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(settings.gdi_color_bk));
    pal.setColor(QPalette::WindowText, toQColor(settings.gdi_color_text));
    setPalette(pal);

    auto* example = new QLabel(S(Str::GoToExample), this);
    auto* hint = new QLabel(S(Str::GoToExplanation), this);
    hint->setWordWrap(true);
    m_edit->setObjectName(QStringLiteral("dateTimeEdit"));
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setText(
        goToStartText(start != 0.0 ? start : DayCount::fromDateTime(QDateTime::currentDateTime())));
    m_go->setObjectName(QStringLiteral("goButton"));
    m_go->setDefault(true); // Enter acts as Go
    connect(m_go, &QPushButton::clicked, this, &CGotoDlg::onGo);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(example);
    layout->addWidget(m_edit);
    layout->addWidget(m_go, 0, Qt::AlignHCenter);
    setMinimumWidth(320);
}

void CGotoDlg::onGo() {
    const QString text = m_edit->text();
    if (text.isEmpty())
        return;
    // Two failures are told apart. Text that does not parse brings a message and leaves the dialog
    // open for correction. Fields that parse but name no real day, such as 31.02.2010, make
    // fromFields() return false: the dialog is accepted with m_time empty, and the caller has to
    // handle that.
    const std::optional<DayCount::Fields> fields = parseGoToText(text);
    if (!fields) {
        vxMessage(this, S(Str::InputFormatWrong), S(Str::CaptionError), {.icon = VxIcon::Warning});
        return;
    }
    double time = 0.0;
    m_time = DayCount::fromFields(*fields, &time) ? std::optional<double>(time) : std::nullopt;
    accept();
}

void CGotoDlg::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject the dialog on Escape, so the key is taken here and not passed on.
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Esc does nothing; the close box cancels
        return;
    }
    QDialog::keyPressEvent(event);
}
