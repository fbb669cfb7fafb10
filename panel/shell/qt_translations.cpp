/*
 * Installs two translators for Russian, both children of the application, and does nothing for
 * other languages.
 */
#include "shell/qt_translations.h"

#include "core/language.h"
#include "widgets/file_dialog_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& app, unsigned language) {
    if (language != CLanguage::kRussian)
        return true;
    auto* translator = new QTranslator(&app);
    // The name parts combine to qtbase_ru, looked up in Qt's own translations folder.
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this the unused translator would live as long as the application.
        delete translator;
        return false;
    }
    if (!QCoreApplication::installTranslator(translator))
        return false;
    // Installed last, so asked first: it answers only for what Qt's catalogue lacks.
    return QCoreApplication::installTranslator(newFileDialogTranslator(&app));
}
