// Answers that come after their request gave up, on a serial line: nothing in an RTU or ASCII frame says
// which request it answers, so the link must not take such an answer for the next request's.
#include "frames.h"
#include "scripted_peer.h"
#include "test_links.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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

// Read answers for two registers, in either framing.
Bytes twoRegisterAnswer(unsigned mode, std::uint16_t first, std::uint16_t second) {
    const Bytes body = {0x01,
                        0x03,
                        0x04,
                        static_cast<std::uint8_t>(first >> 8),
                        static_cast<std::uint8_t>(first),
                        static_cast<std::uint8_t>(second >> 8),
                        static_cast<std::uint8_t>(second)};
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
    writeAll(pty_.deviceSide(), twoRegisterAnswer(GetParam(), 0xDEAD, 0xBEEF));
    ASSERT_EQ(awaitRequest().size(), requestSize(GetParam()));
    writeAll(pty_.deviceSide(), twoRegisterAnswer(GetParam(), 0x0005, 0x000C));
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

} // namespace
} // namespace vxtest
