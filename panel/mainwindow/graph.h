#pragma once
// The main window's live power strip chart: scrolls one pixel left per tick, draws each line as a
// short segment at the right edge over a scrolling grid, with dotted threshold lines, a legend strip
// and a tool tip that reads the value at the mouse's height. Values are in hundredths of a kW.
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

struct GRAPH_LINE_STRUCT {
    int lastY = -1;           // pixel row where the previous segment ended; -1 = no point yet
    int value = 0;            // newest value, hundredths of the unit
    std::uint32_t colour = 0; // 0x00BBGGRR
    QString name;             // legend text
    int active = 1;           // drawn and listed in the legend only when 1
};

struct GRAPH_TRESHOLD_STRUCT {
    int value = 0; // same scale as the lines; 0 = not drawn
    std::uint32_t colour = 0;
    int reserved = 0;
};

class CGraph : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 300;
    static constexpr int kLegendHeight = 15;
    static constexpr int kGridStep = 10;
    static constexpr int kInitialMaximum = 100000;
    static QColor gridColour() { return QColor(0, 128, 64); }
    static QColor markerColour() { return QColor(255, 0, 0); }

    explicit CGraph(QWidget* parent = nullptr);

    void addLine(std::uint32_t colour, int value, const QString& name);
    void addThreshold(std::uint32_t colour, int value, int reserved = 0);
    void setMaximum(int maximum);
    // Clamps v to the maximum, stores it and switches the line on; false for an unknown line.
    bool setValue(int line, int v);
    void setLineActive(int line, bool active);
    // Clamps v to the maximum; false for an unknown threshold.
    bool setThreshold(int index, int v);
    void setLegend(bool shown);
    // Starts (after clearing) or stops the scrolling and the value tool tip.
    void run(bool on);
    // One scrolling step; the running timer calls it every kTickMs.
    void tick();
    // What the legend menu entry does: flip the legend and start the picture afresh.
    void toggleLegend();

    int maximum() const { return m_maximum; }
    bool legendShown() const { return m_legendShown; }
    bool isRunning() const { return m_timer.isActive(); }
    int lineCount() const { return int(m_lines.size()); }
    int thresholdCount() const { return int(m_thresholds.size()); }
    const GRAPH_LINE_STRUCT& line(int index) const { return m_lines.at(std::size_t(index)); }
    const GRAPH_TRESHOLD_STRUCT& threshold(int index) const { return m_thresholds.at(std::size_t(index)); }
    // The plot area: the widget less the legend strip.
    QSize plotSize() const;
    // "12.34  kW": a value in hundredths with the power unit.
    static QString valueText(double hundredths);
    // The tool tip for a mouse position in widget coordinates; empty while stopped.
    QString toolTipTextAt(QPoint position) const;
    // The composed picture (plot, thresholds and legend) as last drawn; null before the first draw.
    const QImage& composition() const { return m_compose; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void clearChart();
    // Rebuilds the layers after a size change or a clear; false while the plot has no area.
    bool ensureLayers();
    void drawGrid();
    void drawLegend(QPainter& painter) const;
    void drawThresholds(QPainter& painter) const;
    void composeGrid();
    void orLinesIntoComposition();
    void shiftLinesLeft();
    int rowOf(int value) const;
    void showValueToolTip(QMouseEvent* event);

    std::vector<GRAPH_LINE_STRUCT> m_lines;
    std::vector<GRAPH_TRESHOLD_STRUCT> m_thresholds;
    int m_maximum = kInitialMaximum;
    bool m_legendShown = true;
    QSize m_layerPlotSize; // plot size the layers were made for; empty forces a rebuild
    int m_gridPhase = 0;
    int m_markerCountdown = 0;
    int m_scale = 1; // device pixels per logical pixel of the layers
    QImage m_gridLayer;
    QImage m_lineLayer;
    QImage m_compose;
    QTimer m_timer;
};
