/*
 * Checks the step from raw polled words to what the dashboard displays. A test fills a
 * DashboardInput, computeDashboard turns it into a DashboardView, and the expectations read bars,
 * labels, lamps and charts from that view, so neither a window nor a device is needed. Further
 * tests cover the energy sums, the alarm table and the reasons given for a port that will not
 * open. Where a test compares worded texts it first sets the language to English, because those
 * texts follow the current language.
 */
#include "core/language.h"
#include "mainwindow/dashboard_model.h"
#include "mainwindow/port_diagnosis.h"
#include "session/alarm_table.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Words that are not listed keep what a default DashboardInput holds, so a test names just the
// words it depends on. Tests whose result depends on the device version pass 10 or 11 instead of
// the default 14.
DashboardInput connectedWith(std::initializer_list<std::pair<PollIndex, std::uint32_t>> values,
                             std::uint32_t firmware = 14) {
    DashboardInput in;
    in.connected = true;
    in.firmware = firmware;
    for (auto [i, v] : values)
        in.v[i] = v;
    return in;
}

TEST(DashboardModel, PowerBarsAndChartsScaleFromTheRatedLoad) {
    // P_Pnn 5 gives a rated load of 500 in the units of S_SUM. The bar runs 20 % past it, to 600,
    // with its upper mark at 500, and the total chart takes twice the rated load, 1000.
    const DashboardView view = computeDashboard(connectedWith({{P_Pnn, 5}, {S_SUM, 550}}));
    EXPECT_EQ(view.powerBars[0], (BarView{0, 600, 550, 0, 500}));
    EXPECT_EQ(view.totalChart.maximum, 1000);
    EXPECT_EQ(view.phaseChart.maximum, 332); // 500 / 3 = 166, times 2
    EXPECT_EQ(view.powerLabels[0].text, "5.5");
}

TEST(DashboardModel, CurrentBarsFollowTheOvercurrentSetting) {
    DashboardView off = computeDashboard(connectedWith({{P_Pnn, 5}, {P_ir, 0}, {P_ind, 10}}));
    EXPECT_EQ(off.currentBars[0].maximum, 90); // 75.76 + 20 %
    EXPECT_EQ(off.currentBars[0].upper, 0);
    // With P_ir 1 the mark comes from P_ind: 10 becomes 100, and the bar ends 20 % above it at
    // 120. With P_ir 0 above, the same P_ind is ignored and the range follows the rated load.
    DashboardView on = computeDashboard(connectedWith({{P_Pnn, 5}, {P_ir, 1}, {P_ind, 10}}));
    EXPECT_EQ(on.currentBars[0].maximum, 120);
    EXPECT_EQ(on.currentBars[0].upper, 100);
}

TEST(DashboardModel, TimesAboveTheDeviceLimitShowNoTimer) {
    CLanguage::set(CLanguage::kEnglish);
    const DashboardView fw10 = computeDashboard(connectedWith({{T_AR, 2000}, {P_Att, 900}}, 10));
    EXPECT_EQ(fw10.timeLabels[0].text, S(Str::NoValue));
    EXPECT_TRUE(fw10.timeLabels[0].hideUnit);
    EXPECT_EQ(fw10.arBar.pos, 0);
    const DashboardView fw11 = computeDashboard(connectedWith({{T_AR, 2000}, {P_Att, 900}}, 11));
    EXPECT_EQ(fw11.timeLabels[0].text, "2000");
    EXPECT_FALSE(fw11.timeLabels[0].hideUnit);
    // The position 2000 stays above the maximum 900: the model passes the time on unclamped.
    EXPECT_EQ(fw11.arBar, (BarView{0, 900, 2000, 0, 0}));
}

TEST(DashboardModel, StatusWordDecodesByFirmware) {
    struct Case {
        // Bit 1 is the load relay and the mode starts at bit 4. On firmware 11 the mode has three
        // bits, so 0x70 gives 7 and MMSP is bit 7, as in 0x82; on firmware 10 it has two, so the
        // same 0x70 gives 3.
        std::uint32_t status, firmware;
        bool relay, fault, functional;
        int mode;
        bool mmsp;
    } cases[] = {
        {0x35, 11, false, true, true, 3, false},
        {0x35, 10, false, true, true, 3, false},
        {0x70, 11, false, false, false, 7, false},
        {0x70, 10, false, false, false, 3, true}, // bit 6 is MMSP on old firmware
        {0x82, 11, true, false, false, 0, true},
    };
    for (const Case& c : cases) {
        const DashboardView v = computeDashboard(connectedWith({{STATUS, c.status}}, c.firmware));
        SCOPED_TRACE(testing::Message() << std::hex << c.status << " fw " << std::dec << c.firmware);
        EXPECT_EQ(v.loadRelayOn, c.relay);
        EXPECT_EQ(v.faultOn, c.fault);
        EXPECT_EQ(v.faultBlink, c.fault);
        EXPECT_EQ(v.functionalOn, c.functional);
        EXPECT_EQ(v.functionalMode, c.mode);
        EXPECT_EQ(v.mmspOn, c.mmsp);
    }
}

TEST(DashboardModel, LostLinkShowsZerosAndTheLinkLostAlarm) {
    // Voltage, alarms and the relay bit are all non-zero here, so the zeros and the dark relay
    // lamp below can come only from linkLost overriding them.
    DashboardInput in = connectedWith({{U_AB, 400}, {ALARMS, 5}, {STATUS, 0x06}});
    in.linkLost = true;
    const DashboardView v = computeDashboard(in);
    EXPECT_EQ(v.alarmWord, kLinkLostWord);
    EXPECT_TRUE(v.faultOn);
    EXPECT_TRUE(v.faultBlink);
    EXPECT_EQ(v.functionalMode, -1);
    EXPECT_EQ(v.lineVoltages[0].text, "0");
    EXPECT_FALSE(v.loadRelayOn);
}

TEST(DashboardModel, ThresholdTable) {
    // T = 1000 (Pnn 10); P1F 110, P2F 90, P2n 30, Prn 4
    struct Case {
        // rPn picks the charts: 0 puts thirds of the limits on the phase chart (1100 / 3 = 366), 1
        // fills the total chart and puts 40 % on the phase chart (440), 2 fills the total chart
        // alone. rrS picks the middle mark: 900 from P2F for 2, 400 from Prn for 3.
        std::uint32_t rrS, rPn;
        std::array<int, 3> total, phase;
    } cases[] = {
        {2, 0, {0, 0, 300}, {366, 300, 0}},  {2, 1, {1100, 900, 300}, {440, 360, 0}},
        {2, 2, {1100, 900, 300}, {0, 0, 0}}, {2, 3, {0, 0, 0}, {0, 0, 0}},
        {3, 0, {0, 400, 0}, {366, 0, 0}},    {3, 1, {1100, 400, 0}, {440, 0, 0}},
        {0, 2, {1100, 0, 0}, {0, 0, 0}},     {0, 7, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const DashboardView v = computeDashboard(connectedWith({{P_Pnn, 10},
                                                                {P_P1F, 110},
                                                                {P_P2F, 90},
                                                                {P_P2n, 30},
                                                                {P_Prn, 4},
                                                                {P_rrS, c.rrS},
                                                                {P_rPn, c.rPn}}));
        SCOPED_TRACE(testing::Message() << "rrS " << c.rrS << " rPn " << c.rPn);
        EXPECT_EQ(v.totalChart.thresholds, c.total);
        EXPECT_EQ(v.phaseChart.thresholds, c.phase);
        EXPECT_EQ(v.totalChart.lineActive[1], c.rrS == 3);
    }
}

TEST(DashboardModel, AbsurdDeviceWordsStayFinite) {
    DashboardInput in;
    in.connected = true;
    in.firmware = 11;
    in.v.fill(0xFFFFFFFFu);
    // A cos phi of 1.2 would put 1 - 1.44 = -0.44 under the square root for the reactive part,
    // which is NaN; the expected result is 0.
    in.v[COS_A] = 1200; // cos phi above 1.000
    in.v[P_Pnn] = 0;
    in.chosen = {0, 3, 6};
    const DashboardView v = computeDashboard(in);
    for (const LabelView& l : v.chosenLabels)
        EXPECT_FALSE(l.text.contains("nan", Qt::CaseInsensitive)) << l.text.toStdString();
    EXPECT_EQ(v.powerBars[0].maximum, 0);
    EXPECT_EQ(v.totalChart.maximum, 0);
    const PhasePower p = phasePower(230, 100, 1200);
    EXPECT_FLOAT_EQ(p.reactive, 0.0f);
    EXPECT_TRUE(std::isfinite(p.full));
}

TEST(DashboardModel, RemoteButtonsFollowDudAndTheRelay) {
    // The lower half of P_dUd enables remote control and status bit 1 chooses the button: relay
    // off offers "on", relay on offers "off".
    const DashboardView v = computeDashboard(connectedWith({{P_dUd, 0x00010001}, {STATUS, 0}}));
    EXPECT_TRUE(v.remote.onEnabled);
    EXPECT_FALSE(v.remote.offEnabled);
    EXPECT_TRUE(v.remote.switchIconVisible);
    const DashboardView relayOn = computeDashboard(connectedWith({{P_dUd, 1}, {STATUS, 2}}));
    EXPECT_FALSE(relayOn.remote.onEnabled);
    EXPECT_TRUE(relayOn.remote.offEnabled);
    const DashboardView noRemote = computeDashboard(connectedWith({{P_dUd, 0}, {STATUS, 2}}));
    EXPECT_FALSE(noRemote.remote.onEnabled || noRemote.remote.offEnabled);
}

TEST(DashboardModel, EnergyAccumulatesPerSecond) {
    std::array<float, 3> acc{};
    for (int s = 0; s < 3600; ++s)
        accumulateEnergy(acc, 500, 360000, 0);
    // 3600 one-second steps of 500, that is 5.00, add up to 5 after an hour. The tolerance absorbs
    // the rounding of 3600 float additions.
    EXPECT_NEAR(acc[0], 5.0f / 3600.0f * 3600.0f, 0.01f);
    EXPECT_NEAR(acc[1], 3600.0f, 1.0f);
}

TEST(AlarmTable, RecordsAndValueTexts) {
    CLanguage::set(CLanguage::kEnglish);
    ASSERT_NE(alarmRecord(0), nullptr);
    EXPECT_EQ(alarmRecord(0)->code, "AP^");
    EXPECT_EQ(alarmRecord(5)->code, QString::fromUtf8("AU\u0427"));
    EXPECT_EQ(alarmRecord(31)->code, "Lan");
    EXPECT_EQ(alarmRecord(20)->code, "err");
    // An index past 31 answers null, so a caller has to check before it dereferences.
    EXPECT_EQ(alarmRecord(32), nullptr);
    EXPECT_EQ(alarmValueText(*alarmRecord(0), 125), "12.5  kW");
    EXPECT_EQ(alarmValueText(*alarmRecord(6), 300), "300  V");
}

} // namespace

namespace {

TEST(PortDiagnosis, SaysWhyAPortCannotBeOpened) {
    CLanguage::set(CLanguage::kEnglish);
    EXPECT_TRUE(serialOpenProblem("/dev/no-such-port").contains("There is no device /dev/no-such-port"));
    EXPECT_TRUE(serialOpenProblem("/dev/null").contains("is not a serial port"));
    QTemporaryDir dir;
    const QString plainFile = dir.filePath("port");
    QFile f(plainFile);
    // The file has to exist first, or the answer would be that there is no such device.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(serialOpenProblem(plainFile).contains("is not a serial port"));
}

} // namespace
