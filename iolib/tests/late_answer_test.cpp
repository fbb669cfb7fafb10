// Answers that come after their request gave up, on a serial line: nothing in an RTU or ASCII frame says
// which request it answers, so the link must not take such an answer for the next request's.
#include "frames.h"
#include "scripted_peer.h"
#include "sim_process.h"
#include "test_links.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace vxtest {
namespace {

constexpr unsigned kRtu = 0;
constexpr unsigned kAscii = 1;
// Long enough that the device, played by the test thread, always answers within the settling time.
constexpr unsigned kTimeoutMilliseconds = 300;
constexpr auto kPatience = std::chrono::seconds(5);
// The lateness, in time-outs, that the library waits out before it has seen any.
constexpr double kTimeoutsCovered = 2.5;

// A read answer carrying these register values, in either framing.
Bytes readAnswer(unsigned mode, std::initializer_list<std::uint16_t> values) {
    Bytes body = {0x01, 0x03, static_cast<std::uint8_t>(2 * values.size())};
    for (std::uint16_t value : values) {
        body.push_back(static_cast<std::uint8_t>(value >> 8));
        body.push_back(static_cast<std::uint8_t>(value));
    }
    if (mode == kRtu) {
        Bytes frame = body;
        const std::uint16_t crc = vxio::crc16(body);
        frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        return frame;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = ":";
    Bytes withLrc = body;
    withLrc.push_back(vxio::lrc(body));
    for (std::uint8_t b : withLrc)
        text += {kDigits[b >> 4], kDigits[b & 0x0F]};
    return bytesOf(text + "\r\n");
}

std::size_t requestSize(unsigned mode) {
    return mode == kRtu ? 8 : 17;
}

void writeAll(int fd, const Bytes& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The test plays the device on the far side of a real pseudo-terminal, so that it decides exactly when
// each answer goes out relative to what the master does.
class LateAnswer : public testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override {
        ASSERT_EQ(DLL_SetIOMode(GetParam()), 1);
        ASSERT_EQ(COM_Open(pty_.name().c_str()), IO_OK);
        ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);
        DLL_SetIOTimeout(kTimeoutMilliseconds);
    }
    void TearDown() override {
        if (master_.joinable())
            master_.join();
        COM_Close();
        DLL_SetIOMode(kRtu);
        DLL_SetIOTimeout(100);
    }

    // Bytes the master sent, until a whole request is in (or the patience runs out: fewer bytes).
    Bytes awaitRequest(std::function<void()> whileWaiting = {}) {
        Bytes request;
        const auto giveUp = std::chrono::steady_clock::now() + kPatience;
        while (request.size() < requestSize(GetParam()) && std::chrono::steady_clock::now() < giveUp) {
            if (whileWaiting)
                whileWaiting();
            pollfd readable{pty_.deviceSide(), POLLIN, 0};
            if (::poll(&readable, 1, 10) <= 0)
                continue;
            std::uint8_t byte = 0;
            if (::read(pty_.deviceSide(), &byte, 1) == 1)
                request.push_back(byte);
        }
        return request;
    }

    // Two reads one after the other, as the acquisition loop makes them; the first one's result is
    // handed over as soon as it is known.
    void readTwice() {
        master_ = std::thread([this] {
            unsigned char data[16] = {};
            firstResult_.set_value(MODBUS_Read03(1, 0, 2, data, sizeof data));
            secondResult_ = MODBUS_Read03(1, 10, 2, second_, sizeof second_);
        });
    }

    PtyPair pty_;
    std::thread master_;
    std::promise<int> firstResult_;
    int secondResult_ = 0;
    unsigned char second_[16] = {};
};

TEST_P(LateAnswer, IsDiscardedInsteadOfAnsweringTheNextRequest) {
    readTwice();
    ASSERT_EQ(awaitRequest().size(), requestSize(GetParam()));
    auto first = firstResult_.get_future();
    ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(first.get(), IO_ERR_TIMEOUT);

    // The answer to the first request, just after the master gave up on it; the second request's
    // answer only once that request has come.
    writeAll(pty_.deviceSide(), readAnswer(GetParam(), {0xDEAD, 0xBEEF}));
    ASSERT_EQ(awaitRequest().size(), requestSize(GetParam()));
    writeAll(pty_.deviceSide(), readAnswer(GetParam(), {0x0005, 0x000C}));
    master_.join();
    EXPECT_EQ(secondResult_, 4);
    EXPECT_EQ(Bytes(second_, second_ + 4), Bytes({0x00, 0x05, 0x00, 0x0C}));
}

TEST_P(LateAnswer, AChatteringLineDelaysTheNextRequestOnlyForAWhile) {
    DLL_SetIOTimeout(50);
    readTwice();
    ASSERT_EQ(awaitRequest().size(), requestSize(GetParam()));
    auto first = firstResult_.get_future();
    ASSERT_EQ(first.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(first.get(), IO_ERR_TIMEOUT);

    // The line never falls silent for long; the master sends its next request all the same.
    DLL_SetIOTimeout(kTimeoutMilliseconds);
    const Bytes noise = {0x00};
    const Bytes second = awaitRequest([&] { writeAll(pty_.deviceSide(), noise); });
    EXPECT_EQ(second.size(), requestSize(GetParam()));
    master_.join();
}

INSTANTIATE_TEST_SUITE_P(Serial, LateAnswer, testing::Values(kRtu, kAscii),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return info.param == kRtu ? std::string("Rtu") : std::string("Ascii");
                         });

// A device that answers every request the same number of time-outs late, one register at a time, while
// the master reads two registers in turn. Two kinds of device: the simulator, which like a half-duplex
// slave never hears what comes while it is busy, and the scripted peer, which answers every request in
// the order they came. Both hold registers 0 and 1 as 5 and 14 (device type and firmware).
enum class DeviceKind { Simulator, Queueing };
constexpr unsigned kLateTimeoutMilliseconds = 50;
constexpr int kReadsInTurn = 8;
constexpr std::uint16_t kRegisterValues[] = {5, 14};

struct LateCase {
    unsigned mode;
    double timeoutsLate;
    bool reopenAfterEachRead;
    DeviceKind device;
};

void PrintTo(const LateCase& c, std::ostream* out) {
    *out << (c.mode == kRtu ? "RTU" : "ASCII") << ", " << c.timeoutsLate << " time-outs late"
         << (c.reopenAfterEachRead ? ", reopened after each read" : "")
         << (c.device == DeviceKind::Simulator ? ", simulator" : ", queueing peer");
}

unsigned registerAsked(unsigned mode, const Bytes& request) {
    if (mode == kRtu)
        return unsigned(request[2]) << 8 | request[3];
    return static_cast<unsigned>(
        std::stoul(std::string(request.begin() + 5, request.begin() + 9), nullptr, 16));
}

void openLine(const std::u16string& path) {
    ASSERT_EQ(COM_Open(path.c_str()), IO_OK);
    ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);
}

// Reads registers 0 and 1 in turn; returns the reads that delivered the other register's value.
std::vector<int> wrongReadsInTurn(const std::u16string& path, bool reopenAfterEachRead) {
    std::vector<int> wrong;
    for (int i = 0; i < kReadsInTurn; ++i) {
        const unsigned reg = static_cast<unsigned>(i % 2);
        unsigned char data[4] = {};
        const int result = MODBUS_Read03(1, reg, 1, data, sizeof data);
        if (result > 0 && (data[0] << 8 | data[1]) != kRegisterValues[reg])
            wrong.push_back(i);
        if (reopenAfterEachRead) {
            COM_Close();
            openLine(path);
        }
    }
    return wrong;
}

class LateDevice : public testing::TestWithParam<LateCase> {
  protected:
    void SetUp() override {
        const LateCase& c = GetParam();
        const auto lateness =
            std::chrono::milliseconds(static_cast<int>(c.timeoutsLate * kLateTimeoutMilliseconds));
        if (c.device == DeviceKind::Simulator) {
            SimOptions options;
            options.link = c.mode == kRtu ? SimOptions::Link::SerialRtu : SimOptions::Link::SerialAscii;
            options.extraArgs = {"--late", std::to_string(lateness.count())};
            sim_ = std::make_unique<SimProcess>(options);
            path_ = utf16(sim_->serialPath());
        } else {
            pty_ = std::make_unique<PtyPair>();
            path_ = pty_->name();
            peer_ = std::make_unique<ScriptedPeer>(
                requestSize(c.mode), [mode = c.mode, lateness](const Bytes& r) {
                    std::this_thread::sleep_for(lateness);
                    const unsigned reg = registerAsked(mode, r);
                    return std::vector<Bytes>{
                        readAnswer(mode, {reg < 2 ? kRegisterValues[reg] : std::uint16_t{0}})};
                });
            peer_->serve(pty_->deviceSide());
        }
        ASSERT_EQ(DLL_SetIOMode(c.mode), 1);
        DLL_SetIOTimeout(kLateTimeoutMilliseconds);
        openLine(path_);
    }
    void TearDown() override {
        COM_Close();
        peer_.reset();
        DLL_SetIOMode(kRtu);
        DLL_SetIOTimeout(100);
    }

    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<ScriptedPeer> peer_;
    std::u16string path_;
};

TEST_P(LateDevice, NeverPassesForTheOtherRegisterOnceLatenessIsSeen) {
    const std::vector<int> wrong = wrongReadsInTurn(path_, GetParam().reopenAfterEachRead);
    if (GetParam().timeoutsLate <= kTimeoutsCovered) {
        EXPECT_EQ(wrong, std::vector<int>{});
    } else {
        // Later than covered, the first late answer (the first read's) may come inside the second
        // read's wait: nothing on the line tells it apart. From then on the line is known to be late.
        EXPECT_TRUE(wrong.empty() || wrong == std::vector<int>{1}) << testing::PrintToString(wrong);
    }
    if (peer_) {
        EXPECT_GE(peer_->requests().size(), 2u); // the late answers did go out
    }
}

std::string lateCaseName(const testing::TestParamInfo<LateCase>& info) {
    const LateCase& c = info.param;
    return std::string(c.mode == kRtu ? "Rtu" : "Ascii") + "_" +
           std::to_string(static_cast<int>(c.timeoutsLate * 10)) + "TenthsLate" +
           (c.reopenAfterEachRead ? "_Reopened" : "") +
           (c.device == DeviceKind::Simulator ? "_Simulator" : "_QueueingPeer");
}

std::vector<LateCase> lateCases() {
    std::vector<LateCase> cases;
    for (unsigned mode : {kRtu, kAscii})
        for (double late : {1.5, 2.5, 3.0, 3.5, 4.5})
            for (bool reopen : {false, true})
                for (DeviceKind device : {DeviceKind::Simulator, DeviceKind::Queueing})
                    cases.push_back({mode, late, reopen, device});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Serial, LateDevice, testing::ValuesIn(lateCases()), lateCaseName);

// Without the wait the same device, only 1.5 time-outs late, hands over the other register's value: the
// check above can see the fault.
TEST(LateDeviceWithoutWaiting, PassesForTheOtherRegister) {
    ::setenv("VXIO_SERIAL_DRAIN", "off", 1);
    PtyPair pty;
    ScriptedPeer peer(requestSize(kRtu), [](const Bytes& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLateTimeoutMilliseconds * 3 / 2));
        return std::vector<Bytes>{readAnswer(kRtu, {kRegisterValues[registerAsked(kRtu, r) % 2]})};
    });
    peer.serve(pty.deviceSide());
    DLL_SetIOTimeout(kLateTimeoutMilliseconds);
    ASSERT_EQ(COM_Open(pty.name().c_str()), IO_OK);
    ::unsetenv("VXIO_SERIAL_DRAIN");
    ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);
    const std::vector<int> wrong = wrongReadsInTurn(pty.name(), false);
    COM_Close();
    DLL_SetIOTimeout(100);
    EXPECT_FALSE(wrong.empty());
}

} // namespace
} // namespace vxtest
