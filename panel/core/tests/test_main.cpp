// The whole suite runs with its own XDG config folder, so that no test can add or remove an
// autostart entry of the account that runs it, and without an inherited home override.
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir configHome;
    if (!configHome.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    qunsetenv("VXPANEL_HOME");
    return RUN_ALL_TESTS();
}
