#pragma once
// The list of current alarms: a row appears when an alarm bit comes on, with the value that raised it;
// when the bit goes off the row stays as history without its marker. Active rows stay on top.
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <vector>

class CListErrorCtrl : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxRows = 100;
    enum Column { ColBit = 0, ColName, ColCode, ColValue, ColTime, ColumnCount };

    // Asks for the value of an alarm: (row key, value register, register count, multiply by 10).
    // The answer comes back through setValue() on the GUI thread.
    using ValueRequest = std::function<void(int rowKey, int reg, int count, bool times10)>;

    explicit CListErrorCtrl(QWidget* parent = nullptr);

    void setValueRequest(ValueRequest request) { m_request = std::move(request); }
    void setColours(std::uint32_t background, std::uint32_t text);

    // Fed with the device's alarm word on every refresh; does nothing when the word is unchanged.
    void update(std::uint32_t word, bool scaling);
    void clear();
    // Fills in the value of the row with this key, if it is still there.
    void setValue(int rowKey, std::uint32_t value);

    // The texts of a row, and of every row top to bottom (the alarm-log report lists them).
    QStringList rowTexts(int row) const;
    std::vector<QStringList> allRowTexts() const;
    bool isActive(int row) const;
    int rowCount() const { return topLevelItemCount(); }
    // The room the code column needs for the marker and a two-digit number.
    int codeColumnNeeds() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Each column its share of the width, or its widest text; the names take the rest.
    void applyColumnWidths();
    void applyItemStyle();
    void addRow(int bit, bool scaling);
    void keepActiveRowsOnTop();

    std::uint32_t m_lastWord = 0;
    int m_nextKey = 0;
    ValueRequest m_request;
};
