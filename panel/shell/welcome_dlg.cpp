/*
 * Shows a frameless picture for a fixed time. The constructor sizes and centres the window and
 * starts the timer that ends it with accept().
 */
#include "shell/welcome_dlg.h"

#include "core/language.h"
#include "widgets/pictures.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

CWelcomeDlg::CWelcomeDlg(unsigned language, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setObjectName(QStringLiteral("CWelcomeDlg"));
    setWindowTitle(S(Str::AppName));
    const QString picture = vxSplashPicture(language);
    // An empty picture size falls back to 503 by 315, so the window still has an area to paint.
    const QSize size = vxPictureSize(picture).isEmpty() ? QSize(503, 315) : vxPictureSize(picture);
    m_picture = vxPixmap(picture, size, devicePixelRatioF());
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        // On a 1920 by 1080 screen at 0,0 a 503 by 315 picture goes to 960 - 251 = 709 and 540 -
        // 157 = 383.
        move(r.x() + r.width() / 2 - size.width() / 2, r.y() + r.height() / 2 - size.height() / 2);
    }
    QTimer::singleShot(kShowMs, this, &QDialog::accept);
}

void CWelcomeDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

void CWelcomeDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape are swallowed: only the timer closes the picture.
    event->accept();
}
