#pragma once
// CUltraGraph: the database viewer's chart of up to five time series, with zoom, scroll, a zoom
// rectangle, an information cursor, go-to and a manual upper value limit.
//
// Layers: the body (background, axes, labels, series) is drawn into an off-screen image whenever
// data, scale or settings change; each paint copies it and draws the overlay (cursor or zoom
// rectangle) on top, so moving the mouse never redraws the series.
#include "chart/model/graph_data.h"
#include "chart/ui/graph_render.h"
#include "chart/ui/graph_view.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <vector>

class CSettings;
class CUltraEdit;

class CUltraGraph : public QWidget {
    Q_OBJECT
  public:
    enum MouseMode { Normal = 0, ZoomArmed = 1, ZoomDragging = 2 };

    // Copies the chart settings (db_grp_*) from `settings`; point markers are read from it at
    // every drawing.
    explicit CUltraGraph(CSettings& settings, QWidget* parent = nullptr);
    ~CUltraGraph() override;

    // Takes the settings again (after the chart settings window closed).
    void applySettings();

    int AddSeries(std::uint32_t color, int visible);
    void SetSeriesColor(int index, std::uint32_t color);
    void SetSeriesVisible(int index, int visible);
    // -1 for an index outside the list or a value that is not a finite number.
    int AddPoint(int index, const CUltraGraphData& point);
    // Replaces the points of a series with a whole read, taken over without a copy, and widens the
    // value range as AddPoint would; points that are not finite numbers are left out. False for an
    // index outside the list.
    bool SetSeriesPoints(int index, std::vector<CUltraGraphData>&& points);
    void ClearSeries(int index);
    void ClearAll();
    void RecalcRange(bool redraw);
    void SetTimeRange(double minimum, double maximum);
    void Redraw(bool invalidate = true);
    bool ZoomIn();
    bool ZoomOut();
    bool ZoomReset();
    // The whole time range again, with or without series (another file is shown).
    void ResetView() { m_view.setZoomScroll(0.0, 0.0); }
    bool ScrollLeft();
    bool ScrollRight();
    bool ToggleZoomRect();
    bool ToggleCursor();
    bool ToggleManualLimit();
    bool GoTo(double time);
    void DeleteAll();

    // Alarm marks along the time axis: one per moment, with its tool tip. Hovering a mark shows the tips
    // of every mark at its place; a left click on one (outside the zoom-rectangle mode) emits
    // markClicked with its index instead of moving the cursor.
    void SetMarks(std::vector<double> times, QStringList tips);
    const std::vector<double>& markTimes() const { return m_markTimes; }
    int markAt(QPoint point) const;
    QString markToolTip(QPoint point) const;

    // State, for the viewer and tests.
    const CUltraGraphView& view() const { return m_view; }
    int seriesCount() const { return int(m_series.size()); }
    const CUltraGraphDataArray& series(int index) const { return m_series.at(std::size_t(index)); }
    MouseMode mouseMode() const { return m_mouseMode; }
    bool cursorOn() const { return m_cursorOn; }
    QPoint cursorPoint() const { return m_cursorPoint; }
    const CUltraGraphStyle& style() const { return m_style; }
    CUltraEdit* numberEdit() const { return m_edit; }
    // The body as last drawn, and the body with the overlay as a paint shows it.
    const QImage& body() const { return m_body; }
    QImage frame() const;

  signals:
    void markClicked(int index);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    bool hasSeries() const { return !m_series.empty(); }
    // The value axis starts at 0..1 and is widened by the points (kept in the view).
    void resetValueRange();
    // A zoom or scroll step of the view, redrawn when the window changed; false without series.
    bool moveWindow(bool (CUltraGraphView::*move)());
    void syncGeometry();
    void drawBody();
    void drawOverlay(QImage& image) const;
    void drawCursor(QImage& image) const;
    void setMouseMode(MouseMode mode);
    void placeEdit();
    void takeEditNumber();
    QPoint plotCentre() const;

    CSettings& m_settings;
    CUltraEdit* m_edit;
    QCursor m_zoomCursor;
    QImage m_body;
    CUltraGraphView m_view;
    CUltraGraphStyle m_style;
    std::vector<CUltraGraphDataArray> m_series;
    QPoint m_cursorPoint{0, 0};
    QPoint m_dragFrom, m_dragTo; // corners of the zoom rectangle, as dragged
    MouseMode m_mouseMode = Normal;
    bool m_cursorOn = false;
    std::vector<double> m_markTimes;
    QStringList m_markTips;
};
