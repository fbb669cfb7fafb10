/*
 * Sees the events of the whole application while the object lives and writes a line when a
 * top-level widget gets Show or Hide.
 */
#include "shell/window_trace.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

CWindowTrace::CWindowTrace(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

CWindowTrace::~CWindowTrace() {
    qApp->removeEventFilter(this);
}

bool CWindowTrace::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        // Child widgets get these events too; only real windows are reported.
        if (widget && widget->isWindow()) {
            std::fprintf(stderr, "vxpanel: window %s: %s %s\n", type == QEvent::Show ? "shown" : "hidden",
                         widget->metaObject()->className(), qPrintable(widget->objectName()));
            std::fflush(stderr);
        }
    }
    // The base class answers false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}
