// The file dialogs in Russian: Qt's catalogue and the program's own texts together name every kind of
// entry in Russian, the file list writes dates and sizes as Russian does, and the side bar shows the names
// of its places whole even after a narrower side bar was saved.
#include "core/language.h"
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/file_dialog_language.h"
#include "widgets/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QListView>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>
#include <string>

namespace {

// Qt's Russian catalogue and the program's texts for what it lacks, as the program installs them.
class RussianDialogs : public testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kRussian);
        if (!qtbase.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            GTEST_SKIP() << "qt6-translations-l10n is not installed";
        QCoreApplication::installTranslator(&qtbase);
        own = newFileDialogTranslator(nullptr);
        QCoreApplication::installTranslator(own);
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(own);
        delete own;
        QCoreApplication::removeTranslator(&qtbase);
        CLanguage::set(CLanguage::kEnglish);
    }
    QTranslator qtbase;
    QTranslator* own = nullptr;
};

std::string cell(QTreeView* view, const char* name, int column) {
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        if (view->model()->index(row, 0, root).data().toString() == QLatin1String(name))
            return view->model()->index(row, column, root).data().toString().toStdString();
    return std::string("<not listed>");
}

TEST_F(RussianDialogs, KindsDatesSizesAndPlacesInRussian) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("logs")));
    QFile file(QDir(dir.path()).filePath("day.mdb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3 * 1024 + 512, 'x'));
    file.flush();
    const QDateTime modified(QDate(2026, 3, 5), QTime(14, 7));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    CFileDialog dialog(nullptr, QString(), dir.path(), QStringLiteral("*"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    // As an English run of the dialog may have left it: a side bar too narrow for "Компьютер".
    dialog.findChild<QSplitter*>()->setSizes({40, 600});
    dialog.show();
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(files, nullptr);
    // Listed, and the types named (they come a moment after the names).
    ASSERT_TRUE(vxtest::waitUntil(
        [&] { return cell(files, "day.mdb", 2).size() > 1 && cell(files, "logs", 2)[0] != '<'; }));

    EXPECT_EQ(cell(files, "logs", 2), "Папка");
    EXPECT_EQ(cell(files, "day.mdb", 2), "Файл mdb");
    EXPECT_EQ(cell(files, "day.mdb", 3), "05.03.2026 14:07");
    EXPECT_EQ(cell(files, "day.mdb", 1), QLocale(QLocale::Russian).formattedDataSize(3584).toStdString());
    EXPECT_NE(cell(files, "day.mdb", 1).find(','), std::string::npos) << "a Russian decimal comma";
    // The date column holds the date whole, and the columns together no more room than Qt gives them.
    int columns = 0;
    for (int c = 0; c < 4; ++c)
        columns += files->columnWidth(c);
    QFileDialog qt(nullptr, QString(), dir.path());
    qt.setOption(QFileDialog::DontUseNativeDialog);
    int qtColumns = 0;
    for (int c = 0; c < 4; ++c)
        qtColumns += qt.findChild<QTreeView*>(QStringLiteral("treeView"))->columnWidth(c);
    EXPECT_LE(columns, qtColumns);
    QStyleOptionViewItem option;
    option.initFrom(files);
    const QModelIndex root = files->rootIndex();
    for (int row = 0; row < files->model()->rowCount(root); ++row)
        EXPECT_GE(files->columnWidth(3),
                  files->itemDelegate()->sizeHint(option, files->model()->index(row, 3, root)).width());

    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    ASSERT_GT(places->model()->rowCount(), 0);
    for (int row = 0; row < places->model()->rowCount(); ++row) {
        const QModelIndex place = places->model()->index(row, 0);
        EXPECT_GE(places->viewport()->width(), places->sizeHintForIndex(place).width())
            << place.data().toString().toStdString();
    }
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
              QStringLiteral("Папка"));
    EXPECT_EQ(QCoreApplication::translate("QSidebar", "Remove"), QStringLiteral("Удалить"));
    // What Qt's catalogue holds still comes from it.
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Date Modified"),
              QStringLiteral("Дата изменения"));
}

} // namespace
