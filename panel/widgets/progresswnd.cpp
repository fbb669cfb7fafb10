#include "widgets/progresswnd.h"

#include "widgets/pictures.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

CProgressWnd::CProgressWnd(QWidget* parent, const QString& caption, const QString& text)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_icon(new QLabel(this)),
      m_text(new QLabel(text, this)) {
    setObjectName("progressWindow");
    setWindowTitle(caption);
    setWindowModality(Qt::NonModal);
    const int iconSide = 32;
    m_icon->setPixmap(vxPixmap(VxPic::Progress, QSize(iconSide, iconSide), devicePixelRatioF()));
    m_icon->setFixedSize(iconSide, iconSide);
    m_text->setObjectName("progressText");
    m_text->setMinimumWidth(260);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
}

void CProgressWnd::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

void CProgressWnd::setText(const QString& text) {
    m_text->setText(text);
    if (isVisible())
        paintNow();
}

QString CProgressWnd::text() const {
    return m_text->text();
}

void CProgressWnd::showNow() {
    // Qt shows the program's name in place of an empty title; a blank one stays blank.
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral(" "));
    show();
    raise();
    paintNow();
}

void CProgressWnd::paintNow() {
    repaint();
    // Let the window system map and draw the window; user input stays queued for later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
