/*
 * Draws a framed box with a bold name, a range line and as many wrapped description lines as its
 * height allows. setContent() stores the texts, renews the tool tip and asks for a repaint.
 * Painting and the tool tip both use wrappedLines() and fittingLines(), so they agree on whether
 * text is left over. The heights in descriptionTop() must therefore follow the same steps as
 * paintEvent().
 */
#include "parameters/ui/param_description.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace {
constexpr int kLineGap = 2;
constexpr int kMargin = 4;
const QColor kBackground(242, 250, 255);
const QColor kText(3, 75, 155);

// The description's lines as drawn: each paragraph word-wrapped to width.
QStringList wrappedLines(const QString& description, const QFont& font, int width) {
    QStringList lines;
    for (const QString& paragraph : description.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's start and length are read, since this call
            // decides where the line breaks.
            line.setLineWidth(width);
            // Trimming drops the blank at which the line was broken.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}
} // namespace

CParamDescription::CParamDescription(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paramDescription"));
    // The fixed vertical policy holds the height at sizeHint(), so long texts never push the grid
    // above.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CParamDescription::setContent(const QString& name, const QString& rangeLine,
                                   const QString& description) {
    m_name = name;
    m_range = rangeLine;
    // "\r\n" separates paragraphs in the string table.
    m_description = QString(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    updateToolTip();
    update();
}

QRect CParamDescription::textArea() const {
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

int CParamDescription::descriptionTop() const {
    QFont bold = font();
    bold.setBold(true);
    // Name height, range height and one gap after each. With both fonts 15 high and the margin of
    // 4 this is 4 + 15 + 15 + 4 = 38.
    return textArea().top() + QFontMetrics(bold).height() + QFontMetrics(font()).height() + 2 * kLineGap;
}

int CParamDescription::fittingLines() const {
    const int lineStep = QFontMetrics(font()).height() + kLineGap;
    // The 1 is added because QRect::bottom() is the last row inside, and one gap because the last
    // line needs none below it. At the preferred height of 110 with 15-high fonts: (105 + 1 - 38 +
    // 2) / 17 gives 4 lines. A box that is too low gives 0, not a negative count.
    return std::max(0, (textArea().bottom() + 1 - descriptionTop() + kLineGap) / lineStep);
}

bool CParamDescription::descriptionCut() const {
    return wrappedLines(m_description, font(), textArea().width()).size() > fittingLines();
}

void CParamDescription::updateToolTip() {
    // What does not fit stays readable in the tool tip.
    setToolTip(descriptionCut() ? m_description : QString());
}

void CParamDescription::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes the wrapping and a new height the number of lines that fit.
    updateToolTip();
}

QSize CParamDescription::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(200, kTextRows * (fm.height() + kLineGap) + 2 * kMargin);
}

void CParamDescription::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(QColor(160, 160, 160));
    // An outline of one pixel is drawn one pixel beyond the rectangle's width and height, so both
    // are reduced to keep it inside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(kText);
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetrics boldMetrics(bold);
    int y = area.top();
    p.drawText(QRect(area.left(), y, area.width(), boldMetrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
               boldMetrics.elidedText(m_name, Qt::ElideRight, area.width()));
    y += boldMetrics.height() + kLineGap;
    p.setFont(font());
    const QFontMetrics fm(font());
    p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
               fm.elidedText(m_range, Qt::ElideRight, area.width()));
    y += fm.height() + kLineGap;
    const QStringList lines = wrappedLines(m_description, font(), area.width());
    const int fit = fittingLines();
    for (int i = 0; i < std::min(int(lines.size()), fit); ++i) {
        QString line = lines[i];
        // The last line that fits ends with an ellipsis when lines are left over, also when the
        // lines left over begin a new paragraph.
        if (i == fit - 1 && lines.size() > fit)
            line = fm.elidedText(lines.mid(i).join(u' '), Qt::ElideRight, area.width());
        p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                   line);
        y += fm.height() + kLineGap;
    }
}
