// The autostart entry on disk: the same modes whatever the umask, replaced in one step, and never
// written through a symbolic link planted at its path.
#include "core/autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kName = QStringLiteral("vxpanel-entry-test.desktop");
const QStringList kCommand{QStringLiteral("/opt/vx/vxpanel"), QStringLiteral("--home"),
                           QStringLiteral("/srv/vx")};

class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

  private:
    mode_t m_old;
};

// The mode bits of path itself (a symbolic link is not followed); 0 when there is nothing.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

std::string contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "(unreadable)";
}

void writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), qint64(text.size()));
}

// Sets the environment variable and returns its value before.
QByteArray swapEnv(const char* name, const QString& value) {
    QByteArray old = qgetenv(name);
    qputenv(name, value.toUtf8());
    return old;
}

// Each test has an XDG config folder of its own, not made yet, so that the folders are made here.
class AutostartEntryOnDisk : public testing::Test {
  protected:
    ~AutostartEntryOnDisk() override { qputenv("XDG_CONFIG_HOME", m_oldConfigHome); }

    Autostart::Result enable() { return Autostart::apply(true, kName, QStringLiteral("VX-742"), kCommand); }
    std::string entryText() const {
        return Autostart::entryText(QStringLiteral("VX-742"), kCommand).toStdString();
    }

    QTemporaryDir dir;
    const QString configHome = dir.filePath(QStringLiteral("config"));

  private:
    const QByteArray m_oldConfigHome = swapEnv("XDG_CONFIG_HOME", configHome);

  protected:
    const QString entry = Autostart::entryPath(kName);
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
};

TEST_F(AutostartEntryOnDisk, ModesUnderUmask000) {
    const ScopedUmask open(0);
    ASSERT_EQ(enable(), Autostart::Result::Done);
    EXPECT_EQ(contents(entry), entryText());
    EXPECT_EQ(modeOf(entry) & 07777, 0644u);
    EXPECT_EQ(modeOf(Autostart::folder()) & 07777, 0700u);
    EXPECT_EQ(modeOf(configHome) & 07777, 0700u);

    // An entry with the right text but a mode that lets others change it is written again.
    ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), 0666), 0);
    ASSERT_EQ(enable(), Autostart::Result::Done);
    EXPECT_EQ(modeOf(entry) & 07777, 0644u);
}

// A symbolic link at the entry's path is replaced by the entry; the file it points to, whatever it holds,
// and whether it exists or not, stays as it was.
TEST_F(AutostartEntryOnDisk, SymbolicLinkAtItsPathIsReplacedNotFollowed) {
    const struct {
        const char* what;
        bool targetExists;
        bool targetHoldsTheEntry;
    } cases[] = {
        {"a file of the owner's", true, false},
        {"a file that already holds the entry's text", true, true},
        {"a file that does not exist yet", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(Autostart::folder()));
        QFile::remove(entry);
        QFile::remove(outside);
        const std::string kept = c.targetHoldsTheEntry ? entryText() : "the owner's own text\n";
        if (c.targetExists)
            writeFile(outside, kept);
        ASSERT_TRUE(QFile::link(outside, entry));

        ASSERT_EQ(enable(), Autostart::Result::Done);
        EXPECT_TRUE(S_ISREG(modeOf(entry))) << "the link itself is replaced";
        EXPECT_EQ(contents(entry), entryText());
        if (c.targetExists)
            EXPECT_EQ(contents(outside), kept);
        else
            EXPECT_FALSE(QFile::exists(outside));
    }
}

TEST_F(AutostartEntryOnDisk, ReplacesTheOldEntryInOneStep) {
    ASSERT_TRUE(QDir().mkpath(Autostart::folder()));
    writeFile(entry, "[Desktop Entry]\nExec=/old/vxpanel\n");
    // Another name of the old file shows whether it was rewritten in place or replaced by a new file.
    const QString oldName = dir.filePath(QStringLiteral("old-entry"));
    ASSERT_EQ(::link(QFile::encodeName(entry).constData(), QFile::encodeName(oldName).constData()), 0);

    ASSERT_EQ(enable(), Autostart::Result::Done);
    EXPECT_EQ(contents(entry), entryText());
    EXPECT_EQ(contents(oldName), "[Desktop Entry]\nExec=/old/vxpanel\n");
    EXPECT_EQ(QDir(Autostart::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{kName})
        << "no temporary file is left beside the entry";

    // A place that cannot be replaced fails, and leaves no temporary file either.
    ASSERT_TRUE(QFile::remove(entry));
    ASSERT_TRUE(QDir().mkpath(entry + QStringLiteral("/occupied")));
    EXPECT_EQ(enable(), Autostart::Result::WriteFailed);
    EXPECT_EQ(QDir(Autostart::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{kName});
}

} // namespace
