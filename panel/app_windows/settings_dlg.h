#pragma once
// CSettingsDlg: the program settings window. Link, protocol, colours, database and start-up settings
// are edited in the controls and written to the settings store only by Save.
#include "app_windows/port_probe.h"
#include "core/strings/string_id.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class CIpv4Edit;
class CMyBrowse;
class CNumberEdit;
class CRectColor;
class CSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CSettingsDlg : public QDialog {
    Q_OBJECT
  public:
    // ports: the serial ports to offer; empty = probe this machine's ports.
    explicit CSettingsDlg(CSettings& settings, QWidget* parent = nullptr,
                          std::function<QStringList()> ports = {});

    bool modified() const { return m_modified; }

    // The buttons' actions (also reachable from tests).
    void onSave();
    void onReset();
    // Asks before leaving unsaved changes; true when the window closed.
    bool onExit();

    // Swatches in the order text, background, value text, value background.
    static constexpr int kSwatches = 4;
    CRectColor* swatch(int index) const { return m_swatches[std::size_t(index)]; }
    QPushButton* changeButton(int index) const { return m_changeButtons[std::size_t(index)]; }

    QComboBox* portList() const { return m_port; }
    QComboBox* speedList() const { return m_speed; }
    QComboBox* parityList() const { return m_parity; }
    QComboBox* stopBitsList() const { return m_stopBits; }
    QComboBox* dataBitsList() const { return m_dataBits; }
    QComboBox* modeList() const { return m_mode; }
    QComboBox* repetitionsList() const { return m_repetitions; }
    QComboBox* languageList() const { return m_language; }
    CNumberEdit* unitAddressField() const { return m_unitAddress; }
    CNumberEdit* timeoutField() const { return m_timeout; }
    CNumberEdit* lostConnectionField() const { return m_lostConnection; }
    CNumberEdit* tcpPortField() const { return m_tcpPort; }
    CNumberEdit* periodField() const { return m_period; }
    CIpv4Edit* addressField() const { return m_address; }
    CMyBrowse* folderField() const { return m_folder; }
    QCheckBox* databaseBox() const { return m_database; }
    QCheckBox* autorunBox() const { return m_autorun; }
    QCheckBox* autoconnectBox() const { return m_autoconnect; }
    QCheckBox* multicopyBox() const { return m_multicopy; }
    QCheckBox* fullscreenBox() const { return m_fullscreen; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildConnectionGroup();
    QWidget* buildColourGroup();
    QWidget* buildDatabaseGroup();
    QWidget* buildSystemGroup();
    QComboBox* list(const char* name, const QStringList& items);
    CNumberEdit* number(const char* name, int minimum, int maximum);
    QCheckBox* checkBox(const char* name, Str::Id textId);
    QLabel* label(Str::Id textId);

    void fillPortList(const QStringList& ports);
    void showStoredSettings();
    void applyLinkKind();
    void applyDatabaseEnable();
    void languageChosen(int index);
    void pickColour(int index);
    bool confirmExit();
    // Tells the user about the first number field left without a number; true when there was one.
    bool refuseEmptyNumber();
    void markModified() { m_modified = true; }

    CSettings& m_settings;
    bool m_modified = false;
    bool m_exitConfirmed = false;
    int m_shownLanguage = 0;

    QComboBox* m_port = nullptr;
    QComboBox* m_speed = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_stopBits = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_repetitions = nullptr;
    QComboBox* m_language = nullptr;
    CNumberEdit* m_unitAddress = nullptr;
    CNumberEdit* m_timeout = nullptr;
    CNumberEdit* m_lostConnection = nullptr;
    CNumberEdit* m_tcpPort = nullptr;
    CNumberEdit* m_period = nullptr;
    CIpv4Edit* m_address = nullptr;
    CMyBrowse* m_folder = nullptr;
    QCheckBox* m_database = nullptr;
    QCheckBox* m_autorun = nullptr;
    QCheckBox* m_autoconnect = nullptr;
    QCheckBox* m_multicopy = nullptr;
    QCheckBox* m_fullscreen = nullptr;
    std::array<CRectColor*, kSwatches> m_swatches{};
    std::array<QPushButton*, kSwatches> m_changeButtons{};

    // Labels that follow the enable state of their controls.
    QLabel* m_addressLabel = nullptr;
    QLabel* m_tcpPortLabel = nullptr;
    std::array<QLabel*, 4> m_serialLabels{};   // speed, parity, stop bits, data bits
    std::array<QLabel*, 3> m_databaseLabels{}; // period, folder, default-folder hint
};

// Opens the window modally over owner (the main window's settings button).
void showSettingsDialog(QWidget* owner, CSettings& settings);
