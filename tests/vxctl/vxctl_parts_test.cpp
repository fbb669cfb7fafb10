// Parts of vxctl on their own: the restart back-off of a multi-device run, how serial lines are told
// apart, and what a reading looks like when some of its reads failed.
#include "device_address.h"
#include "live_message.h"
#include "live_row.h"
#include "session/poll_table.h"
#include "snapshot_text.h"
#include "supervisor_backoff.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(RestartBackoff, DoublesUpToHalfAMinuteAndStartsOverAfterAMinuteOfGoodRunning) {
    RestartBackoff backoff;
    const struct {
        std::chrono::seconds ran;
        std::chrono::seconds wait;
    } ends[] = {{0s, 1s},  {2s, 2s},   {0s, 4s},  {5s, 8s}, {1s, 16s},
                {0s, 30s}, {59s, 30s}, {60s, 1s}, {3s, 2s}, {600s, 1s}};
    for (const auto& end : ends)
        EXPECT_EQ(backoff.afterEnd(end.ran), end.wait) << "after running " << end.ran.count() << " s";
}

// A pseudo-terminal stands for the serial line: it is a real character device.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        char name[128] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal() {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    const QString& path() const { return m_path; }

  private:
    int m_master = -1, m_slave = -1;
    QString m_path;
};

TEST(SerialLineKey, ALineNamedTwoWaysIsOneLine) {
    PseudoTerminal line, other;
    ASSERT_FALSE(line.path().isEmpty());
    ASSERT_FALSE(other.path().isEmpty());
    QTemporaryDir dir;
    const QString byId = dir.filePath("usb-relay-port0");
    ASSERT_TRUE(QFile::link(line.path(), byId));
    const QString byDevName = line.path().mid(QStringLiteral("/dev/").size()); // looked up under /dev

    EXPECT_EQ(serialLineKey(byId), serialLineKey(line.path()));
    EXPECT_EQ(serialLineKey(byDevName), serialLineKey(line.path()));
    EXPECT_NE(serialLineKey(other.path()), serialLineKey(line.path()));
    // A name that is no device yet is kept apart by its name.
    EXPECT_NE(serialLineKey(dir.filePath("absent-a")), serialLineKey(dir.filePath("absent-b")));
}

// Every entry of the table read once, well, with I_A at 5.7 A and the energy counter A at 12.3 kWh.
class ReadingTest : public ::testing::Test {
  protected:
    ReadingTest() {
        snapshot.firmware = 14;
        snapshot.linkState = kLinkReadOk;
        for (unsigned i = 0; i < kPollCount; ++i)
            snapshot.lastReadOk[i] = true;
        snapshot.setValue(I_A, 57);
        snapshot.setValue(EA_A, 123);
    }
    // The failed read the panel answers by keeping the last value (within its failure limit).
    void failedRead(PollIndex entry) {
        snapshot.lastReadOk[entry] = false;
        snapshot.errCounts[entry] = 1;
        snapshot.linkState = kLinkReadFailed;
    }
    QJsonObject state() const {
        const QDateTime now = QDateTime::currentDateTime();
        return QJsonDocument::fromJson(LiveMessage::state(QStringLiteral("r1"), now,
                                                          LiveRow::build(snapshot, now),
                                                          LiveRow::link(snapshot)))
            .object();
    }

    CSnapshot snapshot;
};

TEST_F(ReadingTest, AValueKeptThroughAFailedReadIsPublishedAsNullWithItsUnit) {
    const QJsonObject good = state();
    EXPECT_EQ(good["link"].toString(), "ok");
    EXPECT_EQ(good["values"]["phacur"]["value"].toVariant().toString(), "5.7");

    failedRead(I_A);
    failedRead(EA_A);
    ASSERT_EQ(snapshot.value(I_A), 57u); // what the panel still shows and the database would store
    const QJsonObject s = state();
    EXPECT_EQ(s["link"].toString(), "failing");
    EXPECT_TRUE(s["values"]["phacur"]["value"].isNull());
    EXPECT_EQ(s["values"]["phacur"]["unit"].toString(), "A");
    EXPECT_TRUE(s["values"]["enapower"]["value"].isNull());
    EXPECT_EQ(s["values"]["enapower"]["unit"].toString(), "kWh");
    EXPECT_FALSE(s["values"]["phbcur"]["value"].isNull()); // read well in the same reading
    EXPECT_EQ(s["values"]["device_version"]["value"].toInt(), 14);
}

// Even when the last read of the reading succeeded, one failed entry makes the reading "failing".
TEST_F(ReadingTest, OneFailedEntryMakesTheLinkFailingAndItsCsvFieldEmpty) {
    failedRead(I_A);
    snapshot.linkState = kLinkReadOk;
    const QDateTime now = QDateTime::currentDateTime();
    const QString link = LiveRow::link(snapshot);
    EXPECT_EQ(link, "failing");
    const QStringList header = SnapshotText::csvHeader().trimmed().split(u',');
    const QStringList cells =
        SnapshotText::csvLine(now, link, LiveRow::build(snapshot, now)).trimmed().split(u',');
    ASSERT_EQ(cells.size(), header.size());
    EXPECT_EQ(cells[header.indexOf("link")], "failing");
    EXPECT_EQ(cells[header.indexOf("phacur")], "");
    EXPECT_EQ(cells[header.indexOf("enapower")], "12.3");
}

// Below firmware 14 the energy counters are never read: not known, though nothing failed.
TEST_F(ReadingTest, EntriesTheFirmwareHasNotAreNullAndNoFailure) {
    snapshot.firmware = 13;
    for (PollIndex e : {EA_A, EA_B, EA_C})
        snapshot.lastReadOk[e] = false;
    const QJsonObject s = state();
    EXPECT_EQ(s["link"].toString(), "ok");
    EXPECT_TRUE(s["values"]["enapower"]["value"].isNull());
}

TEST(ActiveAlarms, TheSetOrNullWhenTheAlarmWordWasNotRead) {
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject known = QJsonDocument::fromJson(LiveMessage::activeAlarms("r1", now, 1u << 3)).object();
    ASSERT_TRUE(known["active"].isArray());
    EXPECT_EQ(known["active"][0]["bit"].toInt(), 3);
    const QJsonObject none = QJsonDocument::fromJson(LiveMessage::activeAlarms("r1", now, 0u)).object();
    EXPECT_TRUE(none["active"].isArray());
    EXPECT_TRUE(none["active"].toArray().isEmpty());
    const QJsonObject unknown =
        QJsonDocument::fromJson(LiveMessage::activeAlarms("r1", now, std::nullopt)).object();
    EXPECT_TRUE(unknown["active"].isNull());
}

} // namespace
