#pragma once
// CAboutDlg: the program's name, version and supported firmware range, with System Info, Help and a
// link to the web site.
#include "vx_version.h"

#include <QDialog>
#include <QUrl>
#include <functional>

class CSettings;
class CXLabel;
class QLabel;

// What the window's buttons and link do; empty members do the real thing (tests replace them).
struct AboutActions {
    std::function<void(const QUrl&)> openUrl; // the web site
    std::function<void()> help;
    std::function<void()> systemInfo;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kVersion = VX_VERSION;
    static constexpr const char* kWebSite = "https://vxpanel.example.org";
    static constexpr int kFirstFirmware = 10;
    static constexpr int kLastFirmware = 19;

    explicit CAboutDlg(CSettings& settings, QWidget* parent = nullptr, AboutActions actions = {});

    QLabel* picture() const { return m_picture; }
    CXLabel* firmwareRange() const { return m_firmwareRange; }
    CXLabel* version() const { return m_version; }
    QLabel* link() const { return m_link; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CXLabel* valueLabel(const char* name, const QString& text, int points, int align);

    CSettings& m_settings;
    AboutActions m_actions;
    QLabel* m_picture = nullptr;
    CXLabel* m_firmwareRange = nullptr;
    CXLabel* m_version = nullptr;
    QLabel* m_link = nullptr;
};

// Opens the window modally over owner (the main window's About button).
void showAboutDialog(QWidget* owner, CSettings& settings);
