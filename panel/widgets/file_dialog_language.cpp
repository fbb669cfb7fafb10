/*
 * Fills the language gaps of Qt's widget file dialog. A small translator supplies missing Russian
 * words, and a proxy over the file system model rewrites the size and date columns in the
 * program's locale. speakProgramLanguage puts the proxy into a dialog and then fits the date
 * column and the side bar to the texts they will show. The translator is only created here;
 * installing it is the caller's part.
 */
#include "widgets/file_dialog_language.h"

#include "core/language.h"
#include "widgets/column_shares.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QListView>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <cstring>

QLocale programLocale() {
    if (CLanguage::get() == CLanguage::kRussian)
        return QLocale(QLocale::Russian, QLocale::Russia);
    const QLocale desktop = QLocale::system();
    // A British desktop keeps its own date form; a German one with the program in English gets the
    // US form.
    return desktop.language() == QLocale::English ? desktop
                                                  : QLocale(QLocale::English, QLocale::UnitedStates);
}

namespace {

// Columns of QFileSystemModel.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// A translator with a fixed table in place of a loaded catalogue. Context and source must both
// match exactly; the disambiguation is ignored, so "Folder" is found with or without one.
class CFileDialogTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char*, int) const override {
        struct Text {
            const char* context;
            const char* source;
            const char* russian;
        };
        // The kinds are the words Qt's catalogue gives them in the file dialog's older context.
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "File", "Файл"},
            {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
            {"QAbstractFileIconProvider", "Unknown", "Неизвестный"},
            {"QSidebar", "Remove", "Удалить"},
        };
        if (!context || !source)
            return QString();
        for (const Text& t : texts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.russian);
        // A null string means "not known here", and Qt goes on to ask the other installed
        // translators.
        return QString();
    }
    // No catalogue is loaded into the base class, which would report itself empty although
    // translate() has answers.
    bool isEmpty() const override { return false; }
};

} // namespace

QTranslator* newFileDialogTranslator(QObject* parent) {
    return new CFileDialogTexts(parent);
}

// The locale is taken once, here; a language change reaches only proxies created afterwards.
CFileColumnsInLanguage::CFileColumnsInLanguage(QObject* parent)
    : QIdentityProxyModel(parent), m_locale(programLocale()) {}

QVariant CFileColumnsInLanguage::data(const QModelIndex& index, int role) const {
    // Null for any other source model, or none; the data then passes through unchanged.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files && role == Qt::DisplayRole &&
        (index.column() == kSizeColumn || index.column() == kDateColumn)) {
        // The file system model understands only its own indexes, so the proxy's index is mapped
        // before it is asked.
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateColumn) {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? m_locale.toString(modified, QLocale::ShortFormat) : QString();
        }
        // Folders and drives have no size of their own.
        if (!files->isDir(source))
            return m_locale.formattedDataSize(files->size(source));
    }
    // A folder's size cell also ends up here and keeps what the source model gives.
    return QIdentityProxyModel::data(index, role);
}

void speakProgramLanguage(QFileDialog& dialog) {
    dialog.setProxyModel(new CFileColumnsInLanguage(&dialog));
    // Qt sizes the date column for a US date; it takes the widest date of the program's form.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // Day, month and hour all have two digits, also on a 12-hour clock, where 23:58 becomes
        // 11:58.
        const QString widest =
            programLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
        const int needed =
            std::max(cellWidth(*list, widest, QIcon()), list->header()->sectionSizeHint(kDateColumn));
        // The name column gives the room, so that the columns fit the list as before.
        const int more = needed - list->header()->sectionSize(kDateColumn);
        // The date column is only ever widened. If it needs 130 and has 100, a name column of 200
        // shrinks to 170, but not below the room its header needs; at that limit the columns
        // together grow wider.
        if (more > 0) {
            list->header()->resizeSection(kNameColumn,
                                          std::max(list->header()->sectionSize(kNameColumn) - more,
                                                   list->header()->sectionSizeHint(kNameColumn)));
            list->header()->resizeSection(kDateColumn, needed);
        }
    }
    // A width saved by an earlier dialog, or sized for shorter names, would cut them ("Компь…").
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar")); places && places->model()) {
        int widest = 0;
        for (int row = 0; row < places->model()->rowCount(); ++row)
            widest = std::max(widest, places->sizeHintForIndex(places->model()->index(row, 0)).width());
        // The frame takes room on both sides: names of 120 with a frame of 1 give 120 + 2 + 4 =
        // 126.
        places->setMinimumWidth(widest + 2 * places->frameWidth() + 4);
    }
}
