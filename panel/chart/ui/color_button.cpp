/*
 * Builds a tool button that shows a colour and lets the user pick another. The constructor puts a
 * grid of swatches and a button for the full chooser into a popup menu. Both ways end in choose(),
 * which closes the menu, stores the colour through setColor() and then emits colorChosen().
 * Calling setColor() directly only stores and repaints, so code can set a colour without
 * triggering its own handler.
 */
#include "chart/ui/color_button.h"

#include "core/colorref.h"
#include "core/language.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

// Built on the first call and shared by all buttons. The order is the layout: 35 colours make five
// full rows of seven.
const std::vector<std::uint32_t>& CColorButton::swatches() {
    static const std::vector<std::uint32_t> colours = {
        colorRef(0, 0, 0),       colorRef(128, 0, 0),     colorRef(0, 128, 0),     colorRef(128, 128, 0),
        colorRef(0, 0, 128),     colorRef(128, 0, 128),   colorRef(0, 128, 128),   colorRef(192, 192, 192),
        colorRef(128, 128, 128), colorRef(255, 0, 0),     colorRef(0, 255, 0),     colorRef(255, 255, 0),
        colorRef(0, 0, 255),     colorRef(255, 0, 255),   colorRef(0, 255, 255),   colorRef(255, 255, 255),
        colorRef(0, 32, 0),      colorRef(0, 192, 192),   colorRef(0, 255, 0),     colorRef(81, 108, 238),
        colorRef(221, 230, 68),  colorRef(241, 35, 77),   colorRef(0, 204, 204),   colorRef(245, 28, 251),
        colorRef(255, 128, 0),   colorRef(255, 192, 128), colorRef(128, 64, 0),    colorRef(64, 0, 128),
        colorRef(0, 64, 128),    colorRef(128, 255, 128), colorRef(255, 128, 192), colorRef(210, 219, 213),
        colorRef(64, 64, 64),    colorRef(0, 0, 64),      colorRef(96, 160, 255),
    };
    return colours;
}

CColorButton::CColorButton(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setMinimumSize(48, 22);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* panel = new QWidget(m_menu);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    const auto& colours = swatches();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        auto* swatch = new QToolButton(panel);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        swatch->setFixedSize(18, 18);
        swatch->setAutoRaise(false);
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid gray; }")
                                  .arg(toQColor(colours[i]).name()));
        // Copied for the lambda, which runs long after the loop has ended.
        const std::uint32_t c = colours[i];
        connect(swatch, &QToolButton::clicked, this, [this, c] { choose(c); });
        // Row by row: swatch 9 goes to row 1, column 2.
        grid->addWidget(swatch, int(i) / kPaletteColumns, int(i) % kPaletteColumns);
    }
    column->addLayout(grid);
    auto* other = new QPushButton(S(Str::OtherGroup), panel);
    other->setObjectName(QStringLiteral("otherColour"));
    other->setAutoDefault(false);
    connect(other, &QPushButton::clicked, this, &CColorButton::chooseOther);
    column->addWidget(other);
    // A menu takes actions, not widgets; the widget action carries the panel into it and becomes
    // its owner.
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(panel);
    m_menu->addAction(action);
    setMenu(m_menu);
}

void CColorButton::setColor(std::uint32_t color) {
    // Clears the top byte, so color() stays 0x00BBGGRR: 0xFF102030 is kept as 0x102030.
    m_color = color & 0x00FFFFFF;
    update();
}

void CColorButton::choose(std::uint32_t color) {
    // A click inside an embedded widget does not close the menu by itself.
    m_menu->hide();
    setColor(color);
    emit colorChosen(m_color);
}

void CColorButton::chooseOther() {
    m_menu->hide();
    const QColor chosen = QColorDialog::getColor(toQColor(m_color), this);
    // A cancelled chooser returns an invalid colour; the old one then stays and nothing is
    // emitted.
    if (chosen.isValid())
        choose(fromQColor(chosen));
}

void CColorButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    opt.features &= ~QStyleOptionToolButton::HasMenu; // no arrow: the swatch is the whole face
    opt.text.clear();
    opt.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
    const QRect swatch = rect().adjusted(5, 4, -5, -4);
    // A disabled button hides its colour behind the window's, but m_color is kept.
    p.fillRect(swatch,
               isEnabled() ? toQColor(m_color) : palette().color(QPalette::Disabled, QPalette::Window));
    p.setPen(palette().color(QPalette::Dark));
    // drawRect() with a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // it is shrunk to keep the frame on the swatch.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
}
