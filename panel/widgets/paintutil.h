#pragma once
// Drawing shared by the lamps and the bar gauge.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

class QWidget;

class QPainter;

// The colour with each of red, green and blue at percent of its value (integer arithmetic).
QColor scaledColour(const QColor& colour, int percent);

// Fills rect with a vertical gradient: the top and bottom rows at edgePercent of the colour, the
// middle row at the full colour, linear in between. Rows are computed per device pixel, so the
// edges and the middle are exact at any scale and the ramp stays smooth on dense screens.
void fillEdgeGradient(QPainter& painter, const QRect& rect, const QColor& full, int edgePercent);

// The font, made smaller in half points (down to 6 points) until text fits room.
QFont fittingFont(QFont font, const QSize& room, const QString& text);

// Draws text as a block centred in rect, each line centred on its own (lamp captions), in a smaller
// font when it does not fit in the painter's.
void drawCentredCaption(QPainter& painter, const QRect& rect, const QString& text, const QColor& colour);

// The font with the given size and weight, keeping its face (the widgets' "set font(points, bold)").
QFont sizedFont(QFont font, int points, bool bold);

// The widgets' "set font(points, bold)": applies the sized font to the widget and asks for a new
// layout and a repaint, only when the font changes.
void setSizedFont(QWidget& widget, int points, bool bold);

// Stores a pair of colour words (off and on); true when either changed.
inline bool assignColours(std::uint32_t& off, std::uint32_t& on, std::uint32_t newOff, std::uint32_t newOn) {
    if (off == newOff && on == newOn)
        return false;
    off = newOff;
    on = newOn;
    return true;
}
