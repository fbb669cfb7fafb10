/*
 * Gives a widget a double-click action through an event filter, which runs the action on a left
 * double-click and passes other events on.
 */
#include "mainwindow/double_click_action.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

class CDoubleClickFilter : public QObject {
  public:
    // The widget is the filter's parent, so Qt deletes the filter and its action along with the
    // widget.
    CDoubleClickFilter(QWidget* widget, std::function<void()> action)
        : QObject(widget), m_action(std::move(action)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_action();
            // Ends the handling here; the widget itself does not receive this double-click.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> m_action;
};

} // namespace

void onDoubleClick(QWidget* widget, std::function<void()> action) {
    widget->installEventFilter(new CDoubleClickFilter(widget, std::move(action)));
}
