/*
 * Fills one block of the table that find() reads: it draws 128 lines of one span into a scratch
 * picture and reads back which rows each column got. find() calls it on meeting an unmeasured
 * line, then goes by the state and runs left behind. A line that is not one run a column is marked
 * for the drawer.
 */
#include "chart/ui/graph_line_pixels.h"

#include <QImage>
#include <QPainter>

namespace ChartLinePixels {

void StepPixels::measureBlock(int span, std::size_t block) {
    Lines& lines = m_lines[std::size_t(span - 1)];
    const std::size_t perLine = std::size_t(span + 1), firstLine = block * 2 * kBlock;
    // Blocks can come in any order, and those skipped stay kUnmeasured. Growing may move the runs,
    // so a pointer from find() holds only until the next measurement of its span.
    if (lines.state.size() < firstLine + 2 * kBlock) {
        lines.state.resize(firstLine + 2 * kBlock, kUnmeasured);
        lines.runs.resize(lines.state.size() * perLine);
    }
    const int first = int(block * kBlock);
    // Lines start on this row; the steepest rise is first + 63, leaving a spare row above and
    // below.
    const int rows = first + int(kBlock);
    const int pitch = span + 3;
    QImage image(pitch * 2 * int(kBlock), 2 * rows + 1, QImage::Format_Grayscale8);
    image.fill(0);
    auto column = [pitch](int k) { return pitch * k + 1; };
    // Line firstLine + k.
    auto rise = [first](int k) { return (k % 2 ? -1 : 1) * (first + k / 2); };
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        std::vector<QLine> drawn;
        for (int k = 0; k < 2 * int(kBlock); ++k)
            drawn.emplace_back(column(k), rows, column(k) + span, rows + rise(k));
        painter.drawLines(drawn.data(), int(drawn.size()));
    }
    // Each column's painted rows, read row by row: its first and last, and whether a gap lies
    // between them.
    struct Column {
        int low = 0, high = -1;
        bool split = false;
    };
    std::vector<Column> columns(std::size_t(image.width()));
    for (int y = 0; y < image.height(); ++y) {
        const uchar* pixels = image.constScanLine(y);
        for (std::size_t x = 0; x < columns.size(); ++x) {
            if (pixels[x] == 0)
                continue;
            Column& c = columns[x];
            if (c.high < c.low)
                c.low = y;
            else if (c.high != y - 1)
                c.split = true;
            c.high = y;
        }
    }
    for (int k = 0; k < 2 * int(kBlock); ++k) {
        const std::size_t line = firstLine + std::size_t(k);
        const Column& before = columns[std::size_t(column(k) - 1)];
        const Column& after = columns[std::size_t(column(k) + span + 1)];
        bool known = before.high < before.low && after.high < after.low;
        for (int c = 0; known && c <= span; ++c) {
            const Column& painted = columns[std::size_t(column(k) + c)];
            // An unpainted column keeps its default empty run.
            if (painted.high >= painted.low)
                lines.runs[line * perLine + std::size_t(c)] = {painted.low - rows, painted.high - rows};
            known = !painted.split;
        }
        lines.state[line] = known ? kRuns : kLeftToDrawer;
    }
}

} // namespace ChartLinePixels
