#include "interface_colours.h"

#include <QComboBox>
#include <QPalette>
#include <QWidget>

QColor greyedText(const QColor& text, const QColor& background) {
    const auto mix = [](int a, int b) { return (2 * b + a) / 3; };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

void applyInterfaceColours(QWidget& window, const QColor& background, const QColor& text) {
    const QColor greyed = greyedText(text, background);
    QPalette pal = window.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor shown = group == QPalette::Disabled ? greyed : text;
        pal.setColor(group, QPalette::Window, background);
        pal.setColor(group, QPalette::Base, background);
        pal.setColor(group, QPalette::WindowText, shown);
        pal.setColor(group, QPalette::Text, shown);
    }
    window.setPalette(pal);

    // A closed drop-down list draws its text as a button would: it gets the colours explicitly.
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
        QPalette lp = list->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor shown = group == QPalette::Disabled ? greyed : text;
            lp.setColor(group, QPalette::Button, background);
            lp.setColor(group, QPalette::ButtonText, shown);
            lp.setColor(group, QPalette::Base, background);
            lp.setColor(group, QPalette::Text, shown);
            lp.setColor(group, QPalette::WindowText, shown);
        }
        list->setPalette(lp);
    }
}
