// The report's own save dialog, as the operator meets it: typing a folder into its name field lists the
// folder without the program ever waiting for a file in it.
#include "file_dialog_probe.h"
#include "leased_file.h"
#include "report/produce_report.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ReportSaveDialog, TypedFoldersKeepTheProgramAnswering) {
    QTemporaryDir folder;
    vxtest::LeasedFile blocking(QDir(folder.path()).filePath(QStringLiteral("kmsg")).toStdString());
    if (!blocking.available())
        GTEST_SKIP() << blocking.why();
    vxtest::GuiThreadWatch watch(10s, [&blocking] { blocking.letGo(); });
    bool listedLeased = false, listedProc = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        listedLeased = vxtest::typeFolderAndWaitUntilListed(*dialog, folder.path());
        listedProc = vxtest::typeFolderAndWaitUntilListed(*dialog, QStringLiteral("/proc"));
        dialog->reject();
    });
    EXPECT_TRUE(askReportPath(nullptr).isEmpty());
    EXPECT_TRUE(listedLeased);
    EXPECT_TRUE(listedProc);
    EXPECT_FALSE(watch.froze()) << "the GUI thread waited for a file";
    EXPECT_FALSE(blocking.openAttempted());
}

} // namespace
