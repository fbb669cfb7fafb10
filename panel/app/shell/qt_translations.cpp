/*
 * Loads Qt's Russian qtbase catalogue and installs it in the application; any other language needs
 * none and counts as success.
 */
#include "qt_translations.h"

#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app, unsigned language) {
    if (language != CLanguage::kRussian)
        return true;
    // installTranslator() does not take ownership, so the application is made the parent.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
