#pragma once
// The program's application object. It counts how deep the GUI thread is in event deliveries: a
// handler that pumps events itself (a progress window painting at once, a modal window, a wait for a
// worker) delivers the next events one level deeper. Work that must run with nothing else on the stack
// (the end on a stop signal) waits until it is delivered at the top.
#include <QApplication>

class CPanelApplication : public QApplication {
    Q_OBJECT
  public:
    CPanelApplication(int& argc, char** argv);

    // On the GUI thread: event deliveries under way, the one asking included (1 at the top).
    static int deliveryDepth();

    bool notify(QObject* receiver, QEvent* event) override;
};
