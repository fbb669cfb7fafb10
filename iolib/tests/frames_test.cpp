// The pure parts: ASCII frame recognition, TCP frame scanning and the naming of ports.
#include "frames.h"
#include "line_settings.h"
#include "names.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vxio {
namespace {

// The span views the caller's text without copying it, so the text has to outlive the call that
// reads it. The size comes from the string_view, which leaves a literal's closing NUL out of the
// bytes.
std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct RecogniserCase {
    const char* what;
    std::vector<std::string> reads;
    std::optional<std::string> frame; // none: no frame is complete
};

TEST(AsciiRecogniser, FindsFramesAsTheTableSays) {
    const RecogniserCase cases[] = {
        {"plain frame", {":0103\r\n"}, "0103"},
        {"garbage before the colon", {"x\r\n?:AB\r\n"}, "AB"},
        {"split over three reads", {":A", "B\r", "\n"}, "AB"},
        {"colon restarts the frame", {":AB:CD\r\n"}, "CD"},
        {"CR not followed by LF discards", {":AB\rX\r\n"}, std::nullopt},
        {"LF inside a frame discards", {":AB\nCD\r\n"}, std::nullopt},
        {"characters after the LF are dropped", {":AB\r\n:CD\r\n"}, "AB"},
        {"after a complete frame a new colon starts over", {":AB\r\n", ":CD\r\n"}, "CD"},
        {"after a complete frame other characters reset", {":AB\r\n", "Z\r\n"}, std::nullopt},
    };
    // Each row gets a recogniser of its own, while the reads inside a row go to the same one, so a
    // frame begun in one read can end in a later one: ":A", "B\r", "\n" gives "AB".
    for (const auto& c : cases) {
        AsciiRecogniser recogniser;
        for (const auto& read : c.reads)
            recogniser.feed(asBytes(read));
        EXPECT_EQ(recogniser.complete(), c.frame.has_value()) << c.what;
        // The frame is looked at only when one was both expected and found; a mismatch between the
        // two has already been reported by the line above.
        if (c.frame && recogniser.complete()) {
            EXPECT_EQ(recogniser.frame(), *c.frame) << c.what;
        }
    }
}

TEST(AsciiRecogniser, AnEndlessFrameNeverRunsPastItsBuffer) {
    AsciiRecogniser recogniser;
    // The digits alone are three times the response capacity, so the closing CR LF arrives long
    // after the buffer is full and must not complete a frame. The same recogniser then has to take
    // a short frame, which shows that an overflow does not leave it stuck.
    const std::string flood = ":" + std::string(3 * kResponseCapacity, '0') + "\r\n";
    EXPECT_FALSE(recogniser.feed(asBytes(flood)));
    EXPECT_TRUE(recogniser.feed(asBytes(":0102\r\n")));
}

TEST(AsciiExamination, ShortFramesAreNotJudged) {
    Request read;
    read.unit = 1;
    // Four characters are still reported as incomplete; a fifth is enough for a verdict, here a
    // frame error.
    EXPECT_FALSE(examineAsciiResponse(read, "0103").complete);
    EXPECT_EQ(examineAsciiResponse(read, "01030").result, IO_ERR_FRAME);
}

// The result counts only in rows marked complete; the 0 in the others is a filler that is never
// compared.
struct TcpCase {
    const char* what;
    std::vector<std::uint8_t> held;
    bool complete;
    int result;
};

TEST(TcpExamination, JudgesTheFrameOfItsTransaction) {
    Request read;
    read.unit = 1;
    std::uint8_t data[8] = {};
    read.data = data;
    read.size = sizeof data;
    constexpr std::uint16_t kTransaction = 0x0102;
    // The length field counts the bytes after itself: 5 covers unit, function, byte count and two
    // data bytes, and the result is those 2 data bytes. In the skipped-transaction row, length 3
    // puts the next frame 6 + 3 = 9 bytes on. In the overrun row, length 4 leaves room for one
    // data byte where the count claims 4, and the extra bytes held do not make up for it.
    const TcpCase cases[] = {
        {"header not yet whole", {0x01, 0x02, 0, 0, 0, 7}, false, 0},
        {"right frame", {0x01, 0x02, 0, 0, 0, 5, 1, 3, 2, 0xAB, 0xCD}, true, 2},
        {"other transaction skipped",
         {0x09, 0x09, 0, 0, 0, 3, 1, 3, 0, 0x01, 0x02, 0, 0, 0, 5, 1, 3, 2, 0xAB, 0xCD},
         true,
         2},
        {"other protocol skipped", {0x01, 0x02, 0, 1, 0, 5, 1, 3, 2, 0xAB, 0xCD}, false, 0},
        {"wrong unit decided before the frame is whole", {0x01, 0x02, 0, 0, 0, 5, 2}, true, IO_ERR_FRAME},
        {"byte count running past the frame",
         {0x01, 0x02, 0, 0, 0, 4, 1, 3, 4, 0xAB, 0xCD, 0, 0},
         true,
         IO_ERR_FRAME},
        {"length field too short for a function", {0x01, 0x02, 0, 0, 0, 1, 1}, true, IO_ERR_FRAME},
        {"exception", {0x01, 0x02, 0, 0, 0, 3, 1, 0x83, 4}, true, IO_ERR_EXCEPTION},
    };
    for (const auto& c : cases) {
        const Verdict verdict = examineTcpResponse(read, kTransaction, c.held);
        EXPECT_EQ(verdict.complete, c.complete) << c.what;
        if (c.complete) {
            EXPECT_EQ(verdict.result, c.result) << c.what;
        }
    }
}

struct LineCase {
    unsigned speed, bits, parity, stop;
    speed_t baud;
    tcflag_t size, parityFlags, stopFlag;
};

TEST(LineSettings, IndexesPickSpeedBitsParityAndStopBits) {
    const LineCase cases[] = {
        {1, 3, 2, 0, B19200, CS8, PARENB, 0},
        {5, 9, 7, 3, B9600, CS8, 0, CSTOPB}, // out of range: 9600 8N2
        {0, 0, 1, 1, B9600, CS5, PARENB | PARODD, CSTOPB},
        {0, 1, 0, 2, B9600, CS6, 0, CSTOPB},
        {0, 2, 0, 0, B9600, CS7, 0, 0},
    };
    for (const auto& c : cases) {
        termios tio{};
        // The settings start out with flags that must go, since from a zeroed termios the checks
        // for cleared flags would pass even if nothing cleared them.
        tio.c_cflag = CRTSCTS | PARODD | CS7;
        tio.c_iflag = IXON | IXOFF | INPCK | ICRNL;
        tio.c_lflag = ICANON | ECHO;
        ASSERT_TRUE(applyLineSettings(tio, c.speed, c.bits, c.parity, c.stop));
        SCOPED_TRACE(testing::Message() << c.speed << c.bits << c.parity << c.stop);
        EXPECT_EQ(cfgetospeed(&tio), c.baud);
        EXPECT_EQ(cfgetispeed(&tio), c.baud);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), c.parityFlags);
        EXPECT_EQ(tio.c_cflag & CSTOPB, c.stopFlag);
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | INPCK | ICRNL), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        // With VMIN and VTIME both 0 a non-canonical read returns at once with whatever has
        // arrived, so any waiting has to happen outside read.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

// COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes ttyS11. COM0 has no counterpart
// and is treated like any other name, with /dev/ put in front.
TEST(PortNames, MapToDevicePaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"COM1", "/dev/ttyS0"},
        {"COM12", "/dev/ttyS11"},
        {"COM0", "/dev/COM0"},
        {"COMx", "/dev/COMx"},
        {"serial/by-id/x", "/dev/serial/by-id/x"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(serialDevicePath(name), path) << name;
}

TEST(Utf16Text, ConvertsToUtf8AndStopsAtItsLimit) {
    EXPECT_EQ(toUtf8(u"COM1"), "COM1");
    EXPECT_EQ(toUtf8(u"\u0436"), "\xD0\xB6");
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    const char16_t lone[] = {0xD800, u'a', 0};
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the a would become part of \xBD.
    EXPECT_EQ(toUtf8(lone), "\xEF\xBF\xBD"
                            "a");

    const std::u16string unterminated(300, u'a'); // looked at only up to the limit + 1
    // One unit more than the limit comes back, 250 for 249, which lets a caller tell text that is
    // too long from text that just fits.
    EXPECT_EQ(boundedText(unterminated.data(), 249).size(), 250u);
    EXPECT_EQ(boundedText(u"COM1", 249).size(), 4u);
}

} // namespace
} // namespace vxio
