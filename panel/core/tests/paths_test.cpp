/*
 * Checks how AppPaths picks the home folder and derives the settings file and the database folder
 * from it. The --home option comes before the VXPANEL_HOME variable, and that before the program's
 * own folder; an empty value counts as not given. Both sources outlive a test, so the fixture
 * clears them and each test starts from the program folder.
 */
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class PathsTest : public testing::Test {
  protected:
    void TearDown() override {
        AppPaths::setHomeOverride(QString());
        qunsetenv("VXPANEL_HOME");
    }
};

} // namespace

TEST_F(PathsTest, OptionWinsOverEnvironmentWhichWinsOverProgramFolder) {
    // Resolves the link to the running binary and drops the last path section: "/a/b/prog" becomes
    // "/a/b".
    const QString programFolder =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
    EXPECT_EQ(AppPaths::executableFolder(), programFolder);
    EXPECT_EQ(AppPaths::homeFolder(), programFolder);

    // Trailing slashes are dropped, one here and two in the option below.
    qputenv("VXPANEL_HOME", "/srv/from-env/");
    EXPECT_EQ(AppPaths::homeFolder(), QStringLiteral("/srv/from-env"));

    AppPaths::setHomeOverride(QStringLiteral("/srv/from-option//"));
    EXPECT_EQ(AppPaths::homeFolder(), QStringLiteral("/srv/from-option"));
    EXPECT_EQ(AppPaths::settingsFile(), QStringLiteral("/srv/from-option/settings.ini"));
    EXPECT_EQ(AppPaths::defaultDatabaseFolder(), QStringLiteral("/srv/from-option/Database"));

    // Taking the sources away one by one uncovers the next in rank: first the variable, then the
    // program folder.
    AppPaths::setHomeOverride(QString());
    EXPECT_EQ(AppPaths::homeFolder(), QStringLiteral("/srv/from-env"));
    qputenv("VXPANEL_HOME", "");
    EXPECT_EQ(AppPaths::homeFolder(), programFolder);
}

TEST_F(PathsTest, HomeOptionOnTheCommandLine) {
    EXPECT_TRUE(AppPaths::applyHomeOption(
        {QStringLiteral("--other"), QStringLiteral("--home"), QStringLiteral("/data/a")}));
    EXPECT_EQ(AppPaths::homeFolder(), QStringLiteral("/data/a"));
    EXPECT_TRUE(AppPaths::applyHomeOption({QStringLiteral("--home=/data/b")}));
    EXPECT_EQ(AppPaths::homeFolder(), QStringLiteral("/data/b"));
    // Arguments without --home are accepted and leave the earlier choice in force.
    EXPECT_TRUE(AppPaths::applyHomeOption({QStringLiteral("relative")}));
    EXPECT_EQ(AppPaths::homeFolder(), QStringLiteral("/data/b"));

    // A missing and an empty value are both refused, and the folder chosen before stays.
    for (const QStringList& bad :
         {QStringList{QStringLiteral("--home")}, QStringList{QStringLiteral("--home=")}}) {
        EXPECT_FALSE(AppPaths::applyHomeOption(bad)) << bad.join(' ').toStdString();
        EXPECT_EQ(AppPaths::homeFolder(), QStringLiteral("/data/b"));
    }

    // A relative folder is taken from the current one.
    EXPECT_TRUE(AppPaths::applyHomeOption({QStringLiteral("--home"), QStringLiteral("rel/dir")}));
    EXPECT_EQ(AppPaths::homeFolder(), QDir::current().absoluteFilePath(QStringLiteral("rel/dir")));
}

TEST_F(PathsTest, InstalledProgramsKeepTheirFilesInTheUsersFolders) {
    EXPECT_TRUE(AppPaths::installedLocation(QStringLiteral("/usr/bin")));
    EXPECT_TRUE(AppPaths::installedLocation(QStringLiteral("/opt/vxpanel/bin")));
    EXPECT_FALSE(AppPaths::installedLocation(QDir::tempPath()));
    // --home always wins, also for an installed program
    AppPaths::setHomeOverride(QStringLiteral("/srv/plant"));
    EXPECT_FALSE(AppPaths::installedCopy());
    EXPECT_EQ(AppPaths::settingsFile(), QStringLiteral("/srv/plant/settings.ini"));
}
