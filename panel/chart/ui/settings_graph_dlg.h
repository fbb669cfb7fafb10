#pragma once
// CSettingsGraphDlg: the chart settings window (colours, line width, grids, point markers) with
// Default, Save (written to the settings file at once) and Exit.
#include <QDialog>
#include <array>
#include <cstdint>

class CColorButton;
class CSettings;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CSettingsGraphDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CSettingsGraphDlg(CSettings& settings, QWidget* parent = nullptr);

    bool changed() const { return m_changed; }
    int lineWidth() const { return m_lineWidth; }

    // The buttons' actions, also reachable from tests.
    void onDefault();
    void onSave();
    void onExit();

    // Colour buttons in settings order: background, text, line, cursor, series 1 … 5.
    static constexpr int kColourCount = 9;
    CColorButton* colourButton(int index) const { return m_colours[std::size_t(index)]; }
    QLineEdit* widthEdit() const { return m_width; }
    QCheckBox* gridXBox() const { return m_gridX; }
    QCheckBox* gridYBox() const { return m_gridY; }
    QCheckBox* markersBox() const { return m_markers; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void load();
    void showValues(const CSettings& source);
    void widthEdited(const QString& text);
    void markChanged() { m_changed = true; }

    CSettings& m_settings;
    std::array<CColorButton*, kColourCount> m_colours{};
    QLineEdit* m_width;
    QCheckBox* m_gridX;
    QCheckBox* m_gridY;
    QCheckBox* m_markers;
    int m_lineWidth = 1;
    bool m_changed = false;
};
