#pragma once
// Helpers for looking at painted widgets.
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <ostream>

// Renders the widget as it would appear, at one image pixel per logical pixel.
inline QImage renderWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

inline QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Lets pending updates reach the screen.
inline void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Shows the widget and waits until its first paints are done.
inline void showAndSettle(QWidget& widget) {
    widget.show();
    settle();
}

inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgb(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}
