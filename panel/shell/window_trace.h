#pragma once
// For scripts that drive the panel as a process: one line on standard error whenever a window is shown
// or hidden, naming its class and object name, so that a script can wait for a state instead of
// guessing how long it takes.
#include <QObject>

class CWindowTrace : public QObject {
    Q_OBJECT
  public:
    // Watches every window of the application for as long as the object lives.
    explicit CWindowTrace(QObject* parent = nullptr);
    ~CWindowTrace() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
