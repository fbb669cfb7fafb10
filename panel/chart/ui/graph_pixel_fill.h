#pragma once
// Thin pens' column pixels written straight into an image where the painter would paint exactly
// those pixels, and left to the painter everywhere else.
#include "chart/ui/graph_series_path.h"

class QColor;
class QPainter;

// Writes the spans and column runs of `path` in `colour` into the painter's image and returns true
// when the painter paints plain pixels into a 32-bit image of its own, unclipped, unscaled and
// opaque; false leaves the drawing to the painter.
bool fillColumnsInImage(QPainter& painter, const CSeriesPath& path, const QColor& colour);
