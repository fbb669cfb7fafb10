#include "text_fit.h"

#include "widgets/xlabel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocumentFragment>
#include <algorithm>
#include <optional>

namespace {

QString describe(const QWidget& w, const QString& text, QSize needs, QSize has) {
    return QStringLiteral("%1 (%2): \"%3\" needs %4x%5, has %6x%7")
        .arg(w.objectName(), QString::fromLatin1(w.metaObject()->className()), text)
        .arg(needs.width())
        .arg(needs.height())
        .arg(has.width())
        .arg(has.height());
}

QSize textSize(const QFontMetrics& fm, const QString& text) {
    return fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text).size();
}

QString withoutMnemonic(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
}

// The needed and the available size of w's text, or nothing when w shows no text of its own.
std::optional<std::pair<QString, std::pair<QSize, QSize>>> measure(const QWidget& w) {
    const QFontMetrics fm(w.font());
    if (const auto* l = qobject_cast<const QLabel*>(&w)) {
        if (l->text().isEmpty())
            return std::nullopt;
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        const QString text = rich ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
        const QRect room =
            l->contentsRect().marginsRemoved(QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
        if (l->wordWrap()) {
            // A wrapped text needs the height of its lines at the width it has.
            const QRect lines = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
            return std::make_pair(
                text,
                std::make_pair(QSize(std::min(lines.width(), room.width()), lines.height()), room.size()));
        }
        return std::make_pair(text, std::make_pair(textSize(fm, text), room.size()));
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(&w)) {
        if (g->title().isEmpty())
            return std::nullopt;
        // The title sits inside the frame, indented from its left edge.
        const QString title = withoutMnemonic(g->title());
        return std::make_pair(title,
                              std::make_pair(QSize(fm.horizontalAdvance(title) + 16, fm.height()), w.size()));
    }
    if (const auto* c = qobject_cast<const QCheckBox*>(&w)) {
        const QString text = withoutMnemonic(c->text());
        const int indicator = w.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &w) +
                              w.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &w);
        return std::make_pair(
            text, std::make_pair(QSize(indicator + fm.horizontalAdvance(text), fm.height()), w.size()));
    }
    if (const auto* b = qobject_cast<const QPushButton*>(&w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        const QString text = withoutMnemonic(b->text());
        const QSize needs = textSize(fm, text) + QSize(6, 0);
        return std::make_pair(text, std::make_pair(needs, w.size()));
    }
    if (const auto* c = qobject_cast<const QComboBox*>(&w)) {
        // A list that ends its text with "…" names it whole in its tool tip.
        if (c->currentText().isEmpty() ||
            (c->inherits("CElidingComboBox") && c->toolTip() == c->currentText()))
            return std::nullopt;
        // Room for the arrow at the right.
        const int arrow = w.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &w);
        return std::make_pair(
            c->currentText(),
            std::make_pair(QSize(fm.horizontalAdvance(c->currentText()) + arrow + 6, fm.height()), w.size()));
    }
    if (const auto* x = qobject_cast<const CXLabel*>(&w)) {
        // An owner-drawn value asks for the room its text needs. (Lamps draw a caption that does not
        // fit in a smaller font, so they need no check here.)
        return std::make_pair(x->displayText(), std::make_pair(x->minimumSizeHint(), w.size()));
    }
    return std::nullopt;
}

} // namespace

QStringList cutTexts(const QWidget& window) {
    QStringList cut;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        const auto m = measure(*w);
        if (!m)
            continue;
        const auto& [text, sizes] = *m;
        const auto& [needs, has] = sizes;
        if (needs.width() > has.width() || needs.height() > has.height())
            cut << describe(*w, text, needs, has);
    }
    return cut;
}
