// The report command against the bundled simulator: the device's alarm log is set through the
// simulator's control lines, the report is written to a real file and read back from Windows-1251.
#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/alarm_list.h"
#include "report/cp1251.h"
#include "report/produce_report.h"
#include "session/poll_table.h"
#include "sim_process.h"
#include "vxio.h"
#include "widgets/progresswnd.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct Shown {
    QString text;
    VxButtons buttons;
    bool progressVisible; // the progress window with its text was up when the message came
};

// The simulator's answers, held back until the test lets them through: while the first read is held, the
// GUI thread is known to wait for the device, however fast or slow either thread runs.
class HeldDevice {
  public:
    DeviceIo io() {
        DeviceIo io = DeviceIo::library();
        io.read03 = [this, read = io.read03](unsigned unit, unsigned reg, unsigned count, unsigned char* data,
                                             unsigned size) {
            {
                std::unique_lock lock(m_lock);
                m_held = true;
                // Bounded only so that a GUI that never gets to let it through fails the test instead of
                // hanging it: then every read goes through.
                m_released.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
                m_open = true;
            }
            return read(unit, reg, count, data, size);
        };
        return io;
    }
    // True once a read waits to be let through.
    bool holding() {
        std::lock_guard lock(m_lock);
        return m_held && !m_open;
    }
    void release() {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_released.notify_all();
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_held = false;
    bool m_open = false;
};

bool progressWindowUp() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<CProgressWnd*>(w);
            p && p->isVisible() && p->text() == S(Str::CreatingReportWait))
            return true;
    return false;
}

class ReportFlow : public testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        sim = std::make_unique<vxtest::SimProcess>();
        DLL_SetIOTimeout(500);
        ASSERT_EQ(TCP_Open(u"127.0.0.1", unsigned(sim->tcpPort())), 0);
        settings.modbus_adr = 1;
        settings.modbus_responce = 2;
        snapshot.deviceType = 5;
        snapshot.firmware = 14;
        path = dir.filePath("report.html");
    }
    void TearDown() override { TCP_Close(); }

    // Switched on 100 minutes ago; newest entry in slot 1, so the report visits 2, 3, 4, 0, 1.
    void setDeviceLog() {
        const int regs[][2] = {
            {98, 0},   {99, 100},    {147, 1},                   // switch-on time, newest slot
            {251, 40}, {252, 0},     {253, 0},    {254, 0},      // slot 2: empty
            {255, 0},  {256, 125},   {257, 0},    {258, 95},     // slot 3: 5 minutes ago
            {259, 35}, {260, 7},     {261, 0x4C}, {262, 0x4B40}, // slot 4: device was off
            {243, 0},  {244, 10000}, {245, 0},    {246, 90},     // slot 0: no value
            {247, 40}, {248, 0},     {249, 0},    {250, 0},      // slot 1: empty
        };
        for (const auto& [reg, value] : regs)
            sim->set(reg, value);
    }

    // Two panel alarms: bit 0 with its value, then bit 5 (no value) on top.
    void raisePanelAlarms() {
        std::vector<int> keys;
        alarms.setValueRequest([&keys](int key, int, int, bool) { keys.push_back(key); });
        alarms.update(0x21, false);
        ASSERT_EQ(keys.size(), 1u);
        alarms.setValue(keys[0], 125);
    }

    ReportOutcome produce(ReportOptions options = {}, QWidget* owner = nullptr,
                          DeviceIo io = DeviceIo::library()) {
        if (!options.choosePath)
            options.choosePath = [this](QWidget*) { return path; };
        options.openReport = [this](const QString& p) { opened.push_back(p); };
        options.progressPause = std::chrono::milliseconds(0);
        VxMessageHookScope hook([this](const QString& text, const QString&, VxButtons buttons) {
            shown.push_back({text, buttons, progressWindowUp()});
            return buttons == VxButtons::YesNo ? answer : VxAnswer::Ok;
        });
        return produceReport(owner, settings, snapshot, alarms.allRowTexts(), std::move(io), options);
    }

    QString reportText() const {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        return fromCp1251(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }

    // The time texts a row may show for an alarm `minutesBack` minutes before a moment in [from, to].
    static std::set<QString> timesBetween(const QDateTime& from, const QDateTime& to, int minutesBack) {
        std::set<QString> texts;
        for (QDateTime t = from.addSecs(-1); t <= to.addSecs(1); t = t.addSecs(1)) {
            const QDateTime at = t.addSecs(-60 * minutesBack);
            QString text = at.toString("HH:mm:ss");
            if (at.date() != t.date())
                text =
                    QString("%1.%2.%3 ").arg(at.date().day()).arg(at.date().month()).arg(at.date().year()) +
                    text;
            texts.insert(text);
        }
        return texts;
    }

    static QString cell(const QString& text) { return "<td align=\"center\">" + text + "</td>"; }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<vxtest::SimProcess> sim;
    CSettings settings{QDir::temp().filePath("vx_report_test_unused.ini")};
    CSnapshot snapshot;
    CListErrorCtrl alarms;
    std::vector<Shown> shown;
    std::vector<QString> opened;
    VxAnswer answer = VxAnswer::Yes;
};

TEST_F(ReportFlow, WholeReportFromTheSimulator) {
    setDeviceLog();
    raisePanelAlarms();
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_EQ(produce(), ReportOutcome::Written);
    const QDateTime after = QDateTime::currentDateTime();

    const QString html = reportText();
    EXPECT_TRUE(
        html.contains("<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1251\" />"));
    EXPECT_TRUE(html.contains("Log of failures VX-742"));
    EXPECT_TRUE(html.contains("The device name: \"VX-742\" : ID_5"));
    EXPECT_TRUE(html.contains("Firmware version: 14"));
    EXPECT_TRUE(html.contains("Lan address: 1"));
    EXPECT_FALSE(html.contains("%%"));

    // Device table: entries 3, 4 and 0 in that order; the empty entries take no row number.
    const qsizetype deviceAt = html.indexOf("List of failures saved in the device.");
    const qsizetype panelAt = html.indexOf("Failure are saved in the Control Panel VX-742.");
    ASSERT_GT(deviceAt, 0);
    ASSERT_GT(panelAt, deviceAt);
    const QString deviceTable = html.mid(deviceAt, panelAt - deviceAt);
    const QString panelTable = html.mid(panelAt);
    EXPECT_EQ(deviceTable.count("<tr"), 4); // header + 3 rows
    const QStringList rows = deviceTable.split("<tr").mid(2);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].contains(cell("1") + "\r\n<td></td>\r\n<td>" + S(Str::AlarmMainThreshold) + "</td>"));
    EXPECT_TRUE(rows[0].contains(cell("12.5  kW")));
    bool timeFound = false;
    for (const QString& t : timesBetween(before, after, 5))
        timeFound = timeFound || rows[0].contains(cell(t));
    EXPECT_TRUE(timeFound) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(cell("2") + "\r\n<td></td>\r\n<td>err35</td>"));
    EXPECT_TRUE(rows[1].contains(cell("--:--:--")));
    EXPECT_TRUE(rows[1].contains(cell("err")));
    EXPECT_TRUE(rows[1].contains(cell("35")));
    EXPECT_TRUE(rows[2].contains(cell("3")));
    EXPECT_TRUE(rows[2].contains(cell("------")));

    // Panel table: the alarm list from the top, bit 5 first.
    EXPECT_EQ(panelTable.count("<tr"), 3);
    EXPECT_TRUE(panelTable.contains(cell("1") + "\r\n<td></td>\r\n<td>" + S(Str::AlarmPhaseOrder) + "</td>"));
    EXPECT_TRUE(panelTable.contains(cell(S(Str::NoValue))));
    EXPECT_TRUE(
        panelTable.contains(cell("2") + "\r\n<td></td>\r\n<td>" + S(Str::AlarmMainThreshold) + "</td>"));
    EXPECT_TRUE(panelTable.contains(cell("12.5  kW")));

    // The question names the file; Yes opens it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons, VxButtons::YesNo);
    EXPECT_TRUE(shown[0].text.contains("\"" + QFileInfo(path).absoluteFilePath() + "\""));
    EXPECT_FALSE(shown[0].progressVisible);
    EXPECT_EQ(opened, std::vector<QString>{QFileInfo(path).absoluteFilePath()});
}

TEST_F(ReportFlow, RussianReportIsWindows1251) {
    CLanguage::set(CLanguage::kRussian);
    setDeviceLog();
    answer = VxAnswer::No;
    ASSERT_EQ(produce(), ReportOutcome::Written);
    EXPECT_TRUE(opened.empty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_TRUE(raw.contains(QByteArray::fromStdString(toCp1251(QString::fromUtf8("Журнал аварий VX-742")))));
    EXPECT_FALSE(raw.contains(QString::fromUtf8("Журнал").toUtf8()));
    const QString html = reportText();
    EXPECT_TRUE(html.contains(QString::fromUtf8("Журнал аварий VX-742")));
    EXPECT_TRUE(html.contains("<td>" + QString::fromUtf8("Превышение основного порога") + "</td>"));
    EXPECT_TRUE(html.contains(cell("12.5  " + QString::fromUtf8("кВт"))));
}

TEST_F(ReportFlow, SilentDeviceLeavesTheLogOut) {
    raisePanelAlarms();
    settings.modbus_responce = 1;
    DLL_SetIOTimeout(50);
    ASSERT_EQ(sim->command("fault silent on"), "ok");
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_EQ(produce(), ReportOutcome::Written);
    const QDateTime after = QDateTime::currentDateTime();

    const QString html = reportText();
    const qsizetype panelAt = html.indexOf("Failure are saved in the Control Panel VX-742.");
    EXPECT_EQ(html.left(panelAt).count("<tr"), 1); // header only
    EXPECT_EQ(html.mid(panelAt).count("<tr"), 3);
    bool switchOnIsNow = false; // minutes unreadable: taken as 0
    for (const QString& t : timesBetween(before, after, 0))
        switchOnIsNow = switchOnIsNow || html.contains("On device time: " + t + "</p>");
    EXPECT_TRUE(switchOnIsNow);
}

TEST_F(ReportFlow, WindowStaysLiveWhileTheDeviceIsRead) {
    setDeviceLog();
    HeldDevice device;
    // A timer event the GUI thread handles while the read is held, with the progress window up, lets
    // the read through.
    int ticks = 0;
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (device.holding() && progressWindowUp()) {
            ++ticks;
            device.release();
        }
    });
    refresh.start(0);
    ASSERT_EQ(produce({}, nullptr, device.io()), ReportOutcome::Written);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(reportText().count("<tr"), 2 + 3);
}

TEST_F(ReportFlow, OwnerClosedWhileTheDeviceIsRead) {
    setDeviceLog();
    HeldDevice device;
    QPointer<QWidget> owner = new QWidget;
    owner->show();
    // The owner (and with it its child, the progress window) goes away while the read is held; the read
    // goes on once it is gone.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!device.holding())
            return;
        if (owner && progressWindowUp())
            owner->deleteLater();
        else if (!owner)
            device.release();
    });
    closer.start(0);
    ASSERT_EQ(produce({}, owner, device.io()), ReportOutcome::Written);
    EXPECT_TRUE(owner.isNull());
    EXPECT_EQ(reportText().count("<tr"), 2 + 3);
}

TEST_F(ReportFlow, FailuresAreReportedAndNothingIsAsked) {
    const struct {
        QString path;
        QString templ;
        ReportOutcome outcome;
        Str::Id message;
    } cases[] = {
        {dir.filePath("no/such/folder/report.html"),
         {},
         ReportOutcome::FileFailed,
         Str::ReportFileUncreatable},
        {"/dev/full",
         {},
         ReportOutcome::FileFailed,
         Str::ReportFileUncreatable}, // created, but the disk takes nothing
        {dir.filePath("a.html"), dir.filePath("no-template.html"), ReportOutcome::TemplateMissing,
         Str::ReportTemplateMissing},
        {dir.filePath("b.html"), dir.filePath("bad-template.html"), ReportOutcome::TemplateUnreadable,
         Str::ReportTemplateUnreadable},
    };
    QFile bad(dir.filePath("bad-template.html"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QString::fromUtf8("<p>中文 %%CURRENT_DATE%%</p>").toUtf8()); // not expressible in Windows-1251
    bad.close();

    for (const auto& c : cases) {
        if (c.path == "/dev/full" && !QFile::exists(c.path))
            continue;
        shown.clear();
        ReportOptions options;
        options.choosePath = [&c](QWidget*) { return c.path; };
        if (!c.templ.isEmpty())
            options.templatePath = [&c](unsigned) { return c.templ; };
        EXPECT_EQ(produce(options), c.outcome) << c.path.toStdString();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, S(c.message));
        EXPECT_TRUE(shown[0].progressVisible);
        if (c.outcome != ReportOutcome::FileFailed) {
            EXPECT_FALSE(QFile::exists(c.path)); // the template is checked before the file is made
        }
    }
    EXPECT_TRUE(QFile::exists("/dev/full"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ReportFlow, CancelledDialogDoesNothing) {
    ReportOptions options;
    options.choosePath = [](QWidget*) { return QString(); };
    EXPECT_EQ(produce(options), ReportOutcome::Cancelled);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(progressWindowUp());
}

} // namespace
