#pragma once
// Qt's own dialogs (file, folder and colour choosers, the standard buttons) speak the program's
// language, not the desktop's: the program's texts come from its string table, Qt's from its
// translation catalogue.
class QCoreApplication;

// Loads Qt's catalogue for the program's language into the application (nothing for English, Qt's
// source language), with the program's own texts for what the catalogue lacks (the file dialogs'
// kinds of entries). False when Qt's catalogue is not installed; Qt then stays English.
bool installQtTranslations(QCoreApplication& app, unsigned language);
