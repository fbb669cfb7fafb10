/*
 * Gives a window and its drop-down lists a chosen text and background colour by rewriting their
 * palettes. For each widget, applyInterfaceColours takes the current palette, sets the text and
 * background roles with setColours, adds the selection roles with applySelectionColours and hands
 * the palette back. The selection colours come from a stepwise search that contrastRatio judges.
 */
#include "widgets/interface_colours.h"

#include <QComboBox>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

QColor greyedText(const QColor& text, const QColor& background) {
    // The background counts twice and the text once: black text on white gives (2 * 255 + 0) / 3 =
    // 170 in each channel.
    const auto mix = [](int a, int b) { return (2 * b + a) / 3; };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

double contrastRatio(const QColor& a, const QColor& b) {
    // Undoes the sRGB curve of each channel, then weighs the channels by how bright they look; the
    // weights add up to 1, so white has luminance 1 and black 0.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant. The 0.05
    // keeps the divisor above zero: black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

constexpr double kTextContrast = 4.5;
// A selected row must still be seen as one against the list's own background.
constexpr double kApartFromBackground = 1.4;

QColor mixed(const QColor& from, const QColor& to, double part) {
    // Part 0 gives the first colour and part 1 the second.
    const auto mix = [part](double a, double b) { return a + (b - a) * part; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())));
}

struct Selection {
    QColor highlight, text;
};

// Moves away from the style's colour in steps of 5% and returns the first candidate that passes
// both tests, so the change stays small. At equal steps the darker one with white text is
// preferred. Pure yellow on a white background fails at step 0: black text reads well on it, but
// its contrast to the background is only about 1.07.
Selection readableSelection(const QColor& styleHighlight, const QColor& background) {
    for (int step = 0; step <= 20; ++step) {
        const double part = step / 20.0;
        const Selection darker{mixed(styleHighlight, Qt::black, part), Qt::white};
        const Selection lighter{mixed(styleHighlight, Qt::white, part), Qt::black};
        for (const Selection& s : {darker, lighter})
            if (contrastRatio(s.highlight, s.text) >= kTextContrast &&
                contrastRatio(s.highlight, background) >= kApartFromBackground)
                return s;
    }
    // Not reached: at the last step black or white stands apart from any background.
    return {Qt::black, Qt::white};
}

} // namespace

void applySelectionColours(QPalette& palette, const QColor& background) {
    // The active group's highlight is the starting point for all three groups.
    const Selection s = readableSelection(palette.color(QPalette::Active, QPalette::Highlight), background);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, s.highlight);
        palette.setColor(group, QPalette::HighlightedText, s.text);
    }
}

namespace {
// Sets the text roles to text (greyed in the disabled group) and the background roles to background.
void setColours(QPalette& pal, std::initializer_list<QPalette::ColorRole> textRoles, const QColor& text,
                std::initializer_list<QPalette::ColorRole> backgroundRoles, const QColor& background) {
    const QColor greyed = greyedText(text, background);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : textRoles)
            pal.setColor(group, role, group == QPalette::Disabled ? greyed : text);
        for (QPalette::ColorRole role : backgroundRoles)
            pal.setColor(group, role, background);
    }
}
} // namespace

void applyInterfaceColours(QWidget& window, const QColor& background, const QColor& text) {
    QPalette pal = window.palette();
    // The button roles are left alone here, because child widgets inherit this palette and push
    // buttons would otherwise change too.
    setColours(pal, {QPalette::WindowText, QPalette::Text}, text, {QPalette::Window, QPalette::Base},
               background);
    applySelectionColours(pal, background);
    window.setPalette(pal);

    // A closed drop-down list draws its text as a button would: it gets the colours explicitly.
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
        // Starting from the list's own palette keeps the roles that are not set below.
        QPalette lp = list->palette();
        setColours(lp, {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}, text,
                   {QPalette::Button, QPalette::Base}, background);
        applySelectionColours(lp, background);
        list->setPalette(lp);
    }
}
