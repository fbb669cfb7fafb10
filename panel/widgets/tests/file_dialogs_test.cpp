// The file dialogs keep the program answering while they list folders whose files block on opening,
// and take their start folder and file as QFileDialog does.
#include "widgets/file_dialogs.h"

#include "file_dialog_probe.h"
#include "leased_file.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct DialogKind {
    const char* what;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode mode;
};

// The folder chooser lists no files, so it has none to open.
const DialogKind kKinds[] = {
    {"save (report, parameter file)", QFileDialog::AcceptSave, QFileDialog::AnyFile},
    {"open (parameter file, database)", QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
};

// Typing a folder whose file blocks on opening: the dialog lists the folder, the GUI thread goes on
// answering, and nobody even tries to open the file.
TEST(FileDialogs, TypingAFolderNeverOpensItsFiles) {
    for (const DialogKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        QTemporaryDir folder;
        vxtest::LeasedFile blocking(QDir(folder.path()).filePath(QStringLiteral("kmsg")).toStdString());
        if (!blocking.available())
            GTEST_SKIP() << blocking.why();
        vxtest::GuiThreadWatch watch(10s, [&blocking] { blocking.letGo(); });
        CFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("All files (*)"));
        dialog.setAcceptMode(kind.accept);
        dialog.setFileMode(kind.mode);
        dialog.show();
        EXPECT_TRUE(vxtest::typeFolderAndWaitUntilListed(dialog, folder.path()));
        EXPECT_FALSE(watch.froze()) << "the GUI thread waited for the file";
        EXPECT_FALSE(blocking.openAttempted());
    }
}

// The operator's own case: "/proc/" typed into the name field. Its kmsg blocks a reader once the kernel's
// messages have been read (the test above catches the same fault wherever this one cannot).
TEST(FileDialogs, TypingProcKeepsTheProgramAnswering) {
    vxtest::GuiThreadWatch watch(10s, nullptr);
    CFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("File report html (*.html)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    EXPECT_TRUE(vxtest::typeFolderAndWaitUntilListed(dialog, QStringLiteral("/proc")));
    EXPECT_FALSE(watch.froze());
}

// The start given to the constructor: a folder opens there; a file name preselects the file in its
// folder (the current folder for a bare name), as QFileDialog's own constructor does.
TEST(FileDialogs, StartFolderAndFileAsQFileDialogTakesThem) {
    QTemporaryDir folder;
    const QString file = QDir(folder.path()).filePath(QStringLiteral("VX742_2024-03-05.vx742"));
    const struct {
        QString given, folder, name;
    } cases[] = {
        {folder.path(), folder.path(), QString()},
        {file, folder.path(), QStringLiteral("VX742_2024-03-05.vx742")},
        {QStringLiteral("report.html"), QDir::currentPath(), QStringLiteral("report.html")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        CFileDialog dialog(nullptr, QString(), c.given);
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(c.folder).canonicalPath());
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), c.name);
    }
}

} // namespace
