#include "interface_colours.h"

#include <QComboBox>
#include <QPalette>
#include <QWidget>

QColor greyedText(const QColor& text, const QColor& background) {
    const auto mix = [](int a, int b) { return (2 * b + a) / 3; };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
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
    setColours(pal, {QPalette::WindowText, QPalette::Text}, text, {QPalette::Window, QPalette::Base},
               background);
    window.setPalette(pal);

    // A closed drop-down list draws its text as a button would: it gets the colours explicitly.
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
        QPalette lp = list->palette();
        setColours(lp, {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}, text,
                   {QPalette::Button, QPalette::Base}, background);
        list->setPalette(lp);
    }
}
