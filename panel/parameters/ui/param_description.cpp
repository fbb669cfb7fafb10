#include "param_description.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace {
constexpr int kLineGap = 2;
constexpr int kMargin = 4;
const QColor kBackground(242, 250, 255);
const QColor kText(3, 75, 155);

// Draws text word-wrapped from top down to bottom; the last line that fits ends with an ellipsis when
// text is left over. Returns the y below the last line drawn.
int drawWrapped(QPainter& p, const QString& text, const QRect& area, int top) {
    const QFontMetrics fm(p.font());
    QTextLayout layout(text, p.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = top;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        const bool nextFits = y + 2 * fm.height() + kLineGap <= area.bottom() + 1;
        const bool more = line.textStart() + line.textLength() < text.size();
        if (more && !nextFits) {
            const QString rest = text.mid(line.textStart()).simplified();
            p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                       fm.elidedText(rest, Qt::ElideRight, area.width()));
            y += fm.height() + kLineGap;
            break;
        }
        p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                   text.mid(line.textStart(), line.textLength()).trimmed());
        y += fm.height() + kLineGap;
        if (!nextFits)
            break;
    }
    layout.endLayout();
    return y;
}
} // namespace

CParamDescription::CParamDescription(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paramDescription"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CParamDescription::setContent(const QString& name, const QString& rangeLine,
                                   const QString& description) {
    m_name = name;
    m_range = rangeLine;
    // "\r\n" separates paragraphs in the string table.
    m_description = QString(description).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    update();
}

QSize CParamDescription::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(200, kTextRows * (fm.height() + kLineGap) + 2 * kMargin);
}

void CParamDescription::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(QColor(160, 160, 160));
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
    int paragraphTop = y;
    for (const QString& paragraph : m_description.split(u'\n')) {
        if (paragraphTop + fm.height() > area.bottom() + 1)
            break;
        paragraphTop = drawWrapped(p, paragraph, area, paragraphTop);
    }
}
