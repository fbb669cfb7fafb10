// RTU and ASCII requests over a real pseudo-terminal, with a scripted device on the other side.
#include "frames.h"
#include "scripted_peer.h"
#include "test_links.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace vxtest {
namespace {

// Drives the library's serial calls against one end of a pseudo-terminal and checks the results,
// the error counts and the exact bytes that reach the other end. A test opens and sets up the
// port, hands the device side to a ScriptedPeer with a Responder, makes a request, then asks the
// peer which requests arrived. Framing mode, time-out, open port and failure count are state of
// the library shared by the tests, so TearDown puts the mode and time-out back and closes the
// port. The tables of cases call it after each case for the same reason. The frame-gap test plays
// the device itself, because it has to time single bytes.
constexpr unsigned kRtu = 0;
constexpr unsigned kAscii = 1;
constexpr unsigned kPatientMilliseconds = 3000; // long enough that an early verdict is never a time-out

// The CRC travels low byte first: C4 0B stands for 0x0BC4.
const Bytes kRtuReadRequest = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
const Bytes kRtuTwoRegisters = {0x01, 0x03, 0x04, 0x00, 0x05, 0x00, 0x0C, 0xEA, 0x37};
// The two digits before CR LF are the LRC, the negated sum of the bytes: 01+03+00+00+00+02 = 06,
// so FA. In the answer below the sum is 19 hex, so E7.
const std::string kAsciiReadRequest = ":010300000002FA\r\n";
const std::string kAsciiTwoRegisters = ":0103040005000CE7\r\n";
const Bytes kTwoRegisterData = {0x00, 0x05, 0x00, 0x0C};

// Answers every request with the same chunks.
Responder always(std::vector<Bytes> reply) {
    return [reply](const Bytes&) { return reply; };
}

// Answers the n-th request with the n-th reply, and any later one with the last.
Responder inTurn(std::vector<Bytes> replies) {
    // The counter is held by pointer because a lambda's captures are const, and so that copies of
    // the responder go on counting together.
    auto next = std::make_shared<std::size_t>(0);
    return [replies, next](const Bytes&) {
        // With two replies the turns are 0, 1, 1, 1 and so on. The list needs at least one reply,
        // since size() - 1 of an empty one would wrap round.
        const std::size_t turn = std::min((*next)++, replies.size() - 1);
        return std::vector<Bytes>{replies[turn]};
    };
}

class SerialLink : public testing::Test {
  protected:
    void TearDown() override {
        // The peer works on the device side of pty_, so it goes first. Calling this by hand and
        // again from the framework is fine: the pointer is then null, and closing a closed port
        // returns IO_OK.
        device_.reset();
        COM_Close();
        DLL_SetIOMode(kRtu);
        DLL_SetIOTimeout(100);
    }

    // Opens and sets up the port as a device that speaks the given framing expects it.
    void openPort(unsigned mode) {
        // The mode has to be set before COM_Open, which is when the port takes it over; a later
        // change would not reach this port.
        ASSERT_EQ(DLL_SetIOMode(mode), 1);
        ASSERT_EQ(COM_Open(pty_.name().c_str()), IO_OK);
        ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);
        // A test that wants another time-out must set it after this call, or it is overwritten
        // here.
        DLL_SetIOTimeout(kPatientMilliseconds);
    }

    void startDevice(unsigned mode, Responder responder) {
        // Fits the write requests too: a read and a write of one register are both 8 bytes in RTU
        // and 17 characters in ASCII.
        const std::size_t requestSize = mode == kAscii ? kAsciiReadRequest.size() : kRtuReadRequest.size();
        device_ = std::make_unique<ScriptedPeer>(requestSize, std::move(responder));
        device_->serve(pty_.deviceSide());
    }

    void open(unsigned mode, Responder responder) {
        openPort(mode);
        startDevice(mode, std::move(responder));
    }

    int readTwoRegisters(unsigned char* data, unsigned size) { return MODBUS_Read03(1, 0, 2, data, size); }

    PtyPair pty_;
    // Declared after pty_, so that it is destroyed before the terminal it serves.
    std::unique_ptr<ScriptedPeer> device_;
};

// One answer and the verdict expected on it. Each element of reply is a separate chunk, and an
// empty list means silence. A positive result is the number of data bytes; size is the buffer size
// told to the library and must not exceed the 16 bytes the test really has.
struct ReadCase {
    const char* what;
    unsigned mode;
    std::vector<Bytes> reply;
    int result;
    unsigned size = 16;
    unsigned deviceError = 0;
    unsigned timeout = kPatientMilliseconds;
};

// The fixed frames above pin the CRC itself down; here it only completes frames built in a case.
Bytes withCrc(Bytes frame) {
    const std::uint16_t crc = vxio::crc16(frame);
    // Low byte first, as on the line; a 3-byte exception becomes the 5 bytes of a full frame.
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

TEST_F(SerialLink, ReadsAreFramedAndJudgedInBothFramings) {
    Bytes corrupted = kRtuTwoRegisters;
    // Changes the low byte of the second register from 0C to 0D and leaves the CRC, so nothing but
    // the checksum gives the error away.
    corrupted[6] = 0x0D;
    // Cases that differ in one respect belong together. Five bytes from unit 2 are refused at
    // once, while five bytes with the right unit and function wait for the rest and time out. Four
    // data bytes do not fit a buffer of 4, so the size must exceed the byte count. The frame cut
    // off by a CR without LF has a correct LRC for registers 1 and 2, so accepting it would show
    // up as wrong data.
    const ReadCase cases[] = {
        {"rtu answer", kRtu, {kRtuTwoRegisters}, 4},
        {"rtu answer in two pieces", kRtu, {{0x01, 0x03, 0x04}, {0x00, 0x05, 0x00, 0x0C, 0xEA, 0x37}}, 4},
        {"rtu bad crc", kRtu, {corrupted}, IO_ERR_CHECKSUM},
        {"rtu other unit, decided on 5 bytes", kRtu, {{0x02, 0x03, 0x04, 0x00, 0x05}}, IO_ERR_FRAME},
        {"rtu unexpected function", kRtu, {{0x01, 0x04, 0x04, 0x00, 0x05}}, IO_ERR_FRAME},
        {"rtu exception", kRtu, {withCrc({0x01, 0x83, 0x02})}, IO_ERR_EXCEPTION, 16, 2},
        {"rtu byte count fills the buffer", kRtu, {kRtuTwoRegisters}, IO_ERR_SIZE, 4},
        {"rtu answer stops short", kRtu, {{0x01, 0x03, 0x04, 0x00, 0x05}}, IO_ERR_TIMEOUT, 16, 0, 100},
        {"rtu no answer", kRtu, {}, IO_ERR_TIMEOUT, 16, 0, 50},
        {"ascii answer", kAscii, {bytesOf(kAsciiTwoRegisters)}, 4},
        {"ascii lower case after garbage", kAscii, {bytesOf("\x01z\r:0103040005000ce7\r\n")}, 4},
        {"ascii answer in pieces", kAscii, {bytesOf(":01030400"), bytesOf("05000CE7\r"), bytesOf("\n")}, 4},
        {"ascii CR without LF discards that frame",
         kAscii,
         {bytesOf(":01030400010002F5\rX"), bytesOf(kAsciiTwoRegisters)},
         4},
        {"ascii bad lrc", kAscii, {bytesOf(":0103040005000CE8\r\n")}, IO_ERR_CHECKSUM},
        {"ascii wrong length", kAscii, {bytesOf(":01030400050\r\n")}, IO_ERR_FRAME},
        {"ascii other unit", kAscii, {bytesOf(":0203040005000CE6\r\n")}, IO_ERR_FRAME},
        {"ascii not hexadecimal", kAscii, {bytesOf(":0103040005000CG7\r\n")}, IO_ERR_FRAME},
        {"ascii exception", kAscii, {bytesOf(":0183027A\r\n")}, IO_ERR_EXCEPTION, 16, 2},
        {"ascii byte count fills the buffer", kAscii, {bytesOf(kAsciiTwoRegisters)}, IO_ERR_SIZE, 4},
        {"ascii endless frame overflows", kAscii, {bytesOf(":" + std::string(1100, '0'))}, IO_ERR_OVERFLOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool ascii = c.mode == kAscii;
        open(c.mode, always(c.reply));
        // Comes after open, which has just set the patient time-out.
        DLL_SetIOTimeout(c.timeout);
        unsigned char data[16] = {};
        EXPECT_EQ(readTwoRegisters(data, c.size), c.result);
        EXPECT_EQ(MODBUS_GetDeviceError(), c.deviceError);
        // Opening the port zeroed the count, so a single failed read leaves exactly 1.
        EXPECT_EQ(DLL_GetUserFlag(), c.result > 0 ? 0u : 1u);
        if (c.result > 0) {
            EXPECT_EQ(Bytes(data, data + c.result), kTwoRegisterData);
        }
        const auto requests = device_->awaitRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], ascii ? bytesOf(kAsciiReadRequest) : kRtuReadRequest);
        // Closes the port and drops the peer, so the next case starts with a zero count, its own
        // framing and no leftover bytes.
        TearDown();
    }
}

// One register write: the value handed in, the bytes that must go out, and the device's reply,
// which confirms the write if it echoes the request.
struct WriteCase {
    const char* what;
    unsigned mode;
    int value;
    Bytes request;
    Bytes reply;
    int result;
};

TEST_F(SerialLink, WritesAreConfirmedByTheirEcho) {
    const Bytes rtuWrite = {0x01, 0x06, 0x00, 0xDC, 0x00, 0x01, 0x89, 0xF0};
    const Bytes asciiWrite = bytesOf(":010600DC00011C\r\n");
    // The value 0x10001 goes out as 0001 in both framings. RTU compares the echo with those 16
    // bits and succeeds; ASCII compares 0001 with the whole 0x10001 and reports IO_ERR_ECHO.
    const WriteCase cases[] = {
        {"rtu echo", kRtu, 1, rtuWrite, rtuWrite, 1},
        {"rtu echo of another value",
         kRtu,
         1,
         rtuWrite,
         {0x01, 0x06, 0x00, 0xDC, 0x00, 0x02, 0xC9, 0xF1},
         IO_ERR_ECHO},
        {"rtu sends and compares the low 16 bits", kRtu, 0x10001, rtuWrite, rtuWrite, 1},
        {"rtu exception", kRtu, 1, rtuWrite, withCrc({0x01, 0x86, 0x02}), IO_ERR_EXCEPTION},
        {"ascii echo", kAscii, 1, asciiWrite, asciiWrite, 1},
        {"ascii echo of another value", kAscii, 1, asciiWrite, bytesOf(":010600DC00021B\r\n"), IO_ERR_ECHO},
        {"ascii compares the whole value", kAscii, 0x10001, asciiWrite, asciiWrite, IO_ERR_ECHO},
        {"ascii exception", kAscii, 1, asciiWrite, bytesOf(":01860277\r\n"), IO_ERR_EXCEPTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.mode, always({c.reply}));
        int value = c.value;
        // Register 220 is 00DC in the frames above.
        EXPECT_EQ(MODBUS_Write06(1, 220, &value), c.result);
        // The value is passed by pointer, and the call must leave it alone whether or not the echo
        // matches.
        EXPECT_EQ(value, c.value);
        const auto requests = device_->awaitRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], c.request);
        TearDown();
    }
}

TEST_F(SerialLink, OpeningRefusesBadNamesAndLeavesNoPortOpen) {
    EXPECT_EQ(COM_Open(nullptr), IO_ERR_OPEN);
    // The longest name accepted is 249 characters: 250 fails on its length, 249 gets as far as the
    // attempt to open.
    EXPECT_EQ(COM_Open(std::u16string(250, u'a').c_str()), IO_ERR_SIZE);
    EXPECT_EQ(COM_Open(std::u16string(249, u'a').c_str()), IO_ERR_OPEN);
    EXPECT_EQ(COM_Open(u"/dev/vxio-no-such-port"), IO_ERR_OPEN);
    EXPECT_EQ(COM_Open(u"/dev/null"), IO_ERR_OPEN); // exists, but is no terminal
    EXPECT_EQ(COM_Open(u""), IO_ERR_OPEN);
    EXPECT_EQ(COM_IsOpen(), 0);

    // A failed open closes the port that was open before.
    ASSERT_EQ(COM_Open(pty_.name().c_str()), IO_OK);
    EXPECT_EQ(COM_IsOpen(), 1);
    EXPECT_EQ(COM_Open(u"/dev/vxio-no-such-port"), IO_ERR_OPEN);
    EXPECT_EQ(COM_IsOpen(), 0);
    EXPECT_EQ(COM_Close(), IO_OK);
    EXPECT_EQ(COM_Close(), IO_OK);
}

// A pseudo-terminal keeps the speed, stop bits and modes; its character size and parity are fixed, so
// those are checked on the settings themselves (LineSettings below).
TEST_F(SerialLink, SetupSetsTheLineAndCloseRestoresIt) {
    EXPECT_EQ(COM_Setup(1, 3, 2, 0), IO_ERR_OPEN);
    // Read before the port is opened, so that it holds what closing has to bring back.
    const termios before = pty_.lineSettings();
    ASSERT_EQ(COM_Open(pty_.name().c_str()), IO_OK);

    ASSERT_EQ(COM_Setup(1, 3, 2, 0), IO_OK);
    termios line = pty_.lineSettings();
    EXPECT_EQ(cfgetospeed(&line), speed_t{B19200});
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    // Frames are arbitrary bytes, so the terminal must not interpret them: with ISIG on, function
    // code 03 would act as Ctrl-C, and with ICRNL the CR that ends an ASCII frame would arrive as
    // LF.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | INPCK | ICRNL), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);

    // These numbers are accepted rather than refused, and give 9600 bit/s with two stop bits.
    ASSERT_EQ(COM_Setup(5, 9, 7, 3), IO_OK);
    line = pty_.lineSettings();
    EXPECT_EQ(cfgetospeed(&line), speed_t{B9600});
    EXPECT_EQ(line.c_cflag & CSTOPB, tcflag_t{CSTOPB});

    COM_Close();
    line = pty_.lineSettings();
    EXPECT_EQ(line.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&line), cfgetospeed(&before));
}

TEST_F(SerialLink, ModeIsTakenWhenThePortOpens) {
    EXPECT_EQ(DLL_SetIOMode(2), 0); // refused: RTU stays
    // Opened by hand because openPort would set the mode itself and hide whether the refused value
    // had changed it.
    ASSERT_EQ(COM_Open(pty_.name().c_str()), IO_OK);
    ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);
    startDevice(kRtu, always({kRtuTwoRegisters}));
    unsigned char data[16];
    EXPECT_EQ(readTwoRegisters(data, sizeof data), 4);
    EXPECT_EQ(DLL_SetIOMode(1), 1); // no effect on the open port
    EXPECT_EQ(readTwoRegisters(data, sizeof data), 4);
    // Index 1 is the second request, sent after the switch to ASCII and still framed as RTU.
    EXPECT_EQ(device_->awaitRequests(2).at(1), kRtuReadRequest);
}

TEST_F(SerialLink, FailuresCountUntilThePortOpensOrCloses) {
    unsigned char data[16];
    // A recognisable start value: it survives a call without a port, and opening the port then
    // clears it.
    DLL_SetUserFlag(5);
    EXPECT_EQ(readTwoRegisters(data, sizeof data), IO_ERR_IO); // nothing open: not counted
    EXPECT_EQ(DLL_GetUserFlag(), 5u);

    // The device answers the first request with an exception, the second normally, then falls silent.
    open(kRtu, inTurn({withCrc({0x01, 0x83, 0x02}), kRtuTwoRegisters, Bytes{}}));
    EXPECT_EQ(DLL_GetUserFlag(), 0u);

    EXPECT_EQ(readTwoRegisters(data, sizeof data), IO_ERR_EXCEPTION);
    EXPECT_EQ(MODBUS_GetDeviceError(), 2u);
    EXPECT_EQ(DLL_GetUserFlag(), 1u);
    EXPECT_EQ(readTwoRegisters(data, sizeof data), 4);
    // A good answer clears the device's exception code but not the count of failures.
    EXPECT_EQ(MODBUS_GetDeviceError(), 0u);
    EXPECT_EQ(DLL_GetUserFlag(), 1u);

    DLL_SetIOTimeout(0); // still sends, looks once, and gives up
    EXPECT_EQ(readTwoRegisters(data, sizeof data), IO_ERR_TIMEOUT);
    EXPECT_EQ(DLL_GetUserFlag(), 2u);
    EXPECT_EQ(device_->awaitRequests(3).size(), 3u);

    // Set by hand so that the zero below can come from nothing but closing the port.
    DLL_SetUserFlag(9);
    EXPECT_EQ(COM_Close(), IO_OK);
    EXPECT_EQ(DLL_GetUserFlag(), 0u);
    EXPECT_EQ(readTwoRegisters(data, sizeof data), IO_ERR_IO);
    EXPECT_EQ(DLL_GetUserFlag(), 0u);
}

TEST_F(SerialLink, ALinkStaysUsableAfterGarbage) {
    // The flood has no CR LF, so it cannot end as a frame. If any of it were left over, the second
    // read would meet those characters before its own answer.
    open(kAscii, inTurn({bytesOf(":" + std::string(1100, 'F')), bytesOf(kAsciiTwoRegisters)}));
    unsigned char data[16];
    EXPECT_EQ(readTwoRegisters(data, sizeof data), IO_ERR_OVERFLOW);
    EXPECT_EQ(readTwoRegisters(data, sizeof data), 4); // the rest of the flood was discarded
}

TEST_F(SerialLink, ADeviceThatGoesAwayEndsTheWaitWithAnIoError) {
    // Uses a pair of its own, since the hang-up spoils it; the fixture's pty_ stays whole.
    auto gone = std::make_unique<PtyPair>();
    ASSERT_EQ(COM_Open(gone->name().c_str()), IO_OK);
    ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);
    DLL_SetIOTimeout(kPatientMilliseconds);
    // No peer is started: the hang-up itself, not silence, has to end the call, long before the 3
    // seconds are over.
    gone->hangUpDeviceSide();
    unsigned char data[16];
    const int result = readTwoRegisters(data, sizeof data);
    EXPECT_EQ(result, IO_ERR_IO);
    // Closes the port while the pair still exists; TearDown would come after it is gone.
    COM_Close();
}

// Every unit on a shared RTU line hears every frame and finds its end by 3.5 characters of silence: a
// request that followed an answer sooner would run on from it, and the unit addressed would miss it.
TEST_F(SerialLink, AnRtuRequestWaitsForTheFrameGapAfterTheAnswerBeforeIt) {
    ASSERT_EQ(DLL_SetIOMode(kRtu), 1);
    ASSERT_EQ(COM_Open(pty_.name().c_str()), IO_OK);
    ASSERT_EQ(COM_Setup(0, 3, 0, 0), IO_OK); // 9600 bit/s: 3.5 characters of 11 bits are 4.01 ms
    DLL_SetIOTimeout(kPatientMilliseconds);
    // 3.5 × 11 / 9600 s is 4.0104 ms, rounded down so that a gap of exactly the right length
    // passes.
    const auto gap = std::chrono::microseconds(4010);
    int results[2] = {};
    // The blocking reads run in their own thread while this one plays the device. The results are
    // looked at after join, so they need no lock.
    std::thread master([&] {
        unsigned char data[16];
        for (int& result : results)
            result = readTwoRegisters(data, sizeof data);
    });
    const int device = pty_.deviceSide();
    // Takes one byte at a time and so never reads past count, which lets the first byte of a
    // request be timed apart from the rest. It gives up after 5 seconds, longer than the library's
    // time-out, and returns what it has.
    const auto awaitBytes = [&](std::size_t count) {
        Bytes got;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < count && std::chrono::steady_clock::now() < giveUp) {
            pollfd readable{device, POLLIN, 0};
            std::uint8_t byte = 0;
            if (::poll(&readable, 1, 10) > 0 && ::read(device, &byte, 1) == 1)
                got.push_back(byte);
        }
        return got;
    };
    EXPECT_EQ(awaitBytes(kRtuReadRequest.size()), kRtuReadRequest);
    const auto answered = std::chrono::steady_clock::now(); // before the answer's first byte is written
    ASSERT_EQ(::write(device, kRtuTwoRegisters.data(), kRtuTwoRegisters.size()),
              static_cast<ssize_t>(kRtuTwoRegisters.size()));
    // The first byte marks the start of the second request. Both clock readings err towards a
    // longer gap, one taken before the write and one after the read, so a slow machine cannot make
    // a correct gap look too short.
    const Bytes next = awaitBytes(1);
    const auto nextRequestAt = std::chrono::steady_clock::now();
    EXPECT_EQ(next.size(), 1u);
    EXPECT_GE(nextRequestAt - answered, gap);
    // Takes the other 7 of the 8 bytes, so the second answer is not sent before its request is
    // complete.
    EXPECT_EQ(awaitBytes(kRtuReadRequest.size() - 1).size(), kRtuReadRequest.size() - 1);
    ASSERT_EQ(::write(device, kRtuTwoRegisters.data(), kRtuTwoRegisters.size()),
              static_cast<ssize_t>(kRtuTwoRegisters.size()));
    master.join();
    EXPECT_EQ(results[0], 4);
    EXPECT_EQ(results[1], 4);
}

} // namespace
} // namespace vxtest
