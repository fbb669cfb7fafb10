// The simulated device as a master sees it: consistent measurements, parameters, relay, scenario, the
// ASCII framing, line-speed emulation and the control socket.
#include "modbus_master.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vxtest::SimOptions;
using vxtest::SimProcess;
using vxtest::waitUntil;

// Joins two registers into 32 bits, the one at index at being the lower half: {0x0005, 0x0001}
// gives 0x00010005, or 65541. The index counts from the start of the vector, not from register 0,
// and at + 1 must exist.
std::uint32_t lowWordFirst(const std::vector<std::uint16_t>& r, std::size_t at) {
    return r[at] | (std::uint32_t(r[at + 1]) << 16);
}

TEST(Simulator, MeasurementsAreConsistentAndEnergyGrows) {
    SimProcess sim({SimOptions::Link::Tcp, 1, 5, 14, {"--speed", "3600", "--seed", "7"}});
    ModbusMaster master(sim);
    const auto r = master.read(90, 49); // 90-138 in one request: one consistent snapshot
    ASSERT_EQ(r.size(), 49u);
    // Takes a register number and turns it into an index of this read, so at(138) is element 48,
    // the last one.
    auto at = [&r](int reg) { return r[static_cast<std::size_t>(reg - 90)]; };

    double derivedActive = 0; // sum of U * I * cos phi, in 0.01 kW
    std::uint32_t phaseActive = 0;
    for (int p = 0; p < 3; ++p) {
        // The registers hold whole volts, tenths of an ampere and thousandths of the power factor.
        const double volts = at(111 + p), amps = at(100 + p) / 10.0, cosPhi = at(132 + p) / 1000.0;
        EXPECT_NEAR(volts, 230, 15);
        EXPECT_GT(amps, 1.0);
        EXPECT_NEAR(cosPhi, 0.92, 0.06);
        EXPECT_NEAR(at(114 + p), 400, 25) << "line voltage " << p;
        // Watts divided by 10 give units of 0.01 kW: 230 V, 10 A and 0.92 make 2116 W, which adds
        // 211.6.
        derivedActive += volts * amps * cosPhi / 10.0;
        // Each phase takes two registers, so the three values start at 126, 128 and 130.
        phaseActive += lowWordFirst(r, static_cast<std::size_t>(126 + 2 * p - 90));
    }
    const double apparent = lowWordFirst(r, 120 - 90), active = lowWordFirst(r, 122 - 90),
                 reactive = lowWordFirst(r, 124 - 90);
    // The registers are rounded, so the product of three of them can only come close: 1 % plus two
    // units are allowed.
    EXPECT_NEAR(active, derivedActive, derivedActive * 0.01 + 2);
    EXPECT_NEAR(active, phaseActive, 3);
    // Apparent power is the hypotenuse over active and reactive power.
    EXPECT_NEAR(apparent, std::hypot(active, reactive), 2);
    EXPECT_GT(active, 300); // a few kW: the demonstration load runs near two thirds of 10 kW
    EXPECT_NEAR(at(138), 500, 3);
    EXPECT_EQ(at(135), 0xFFFF) << "no trip countdown without an overload";

    // Energy (0.1 kWh, low word first) and the minute counter (high word first) move with model time.
    const std::uint32_t energy = lowWordFirst(r, 0);
    const std::uint32_t minutes = (std::uint32_t(at(98)) << 16) | at(99);
    // At 3600 times real speed ten model minutes pass in about a sixth of a second. The ten
    // registers from 90 hold both counters: energy in elements 0 and 1, minutes in 8 and 9. A
    // failed read gives an empty vector and is simply tried again.
    EXPECT_TRUE(waitUntil([&] {
        const auto now = master.read(90, 10);
        return now.size() == 10 && lowWordFirst(now, 0) > energy + 10 &&
               ((std::uint32_t(now[8]) << 16) | now[9]) > minutes + 10;
    }));
}

TEST(Simulator, ParametersFollowTheFirmwareVersion) {
    struct Case {
        int firmware;
        std::vector<std::string> args;
        int ratedPower, overcurrentPermission, maxRelayMode;
        bool hasEnergyReset;
    };
    // Each row starts its own simulator. The columns after the arguments are the expected
    // registers 153 and 169, the highest value register 162 accepts, and whether register 239 can
    // be read.
    const Case cases[] = {
        {14, {}, 10, 1, 4, true},           // demonstration values
        {14, {"--factory"}, 5, 0, 4, true}, // catalogue factory values
        {10, {"--factory"}, 5, 2, 3, false},
        {13, {}, 10, 1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("firmware " + std::to_string(c.firmware) + (c.args.empty() ? "" : " --factory"));
        SimProcess sim({SimOptions::Link::Tcp, 1, 5, c.firmware, c.args});
        ModbusMaster master(sim);
        // Covers registers 150 to 203 in one request, hence the subtraction of 150 in the indexes
        // below.
        const auto p = master.read(150, 54);
        ASSERT_EQ(p.size(), 54u);
        EXPECT_EQ(p[153 - 150], c.ratedPower);
        EXPECT_EQ(p[169 - 150], c.overcurrentPermission);
        EXPECT_EQ(p[200 - 150], c.firmware);
        EXPECT_EQ(master.write(162, c.maxRelayMode), 0);
        // One step above the limit must give Modbus exception 3, illegal data value; together with
        // the accepted write before it, this pins the limit exactly.
        EXPECT_EQ(master.write(162, c.maxRelayMode + 1), 3);
        EXPECT_EQ(master.write(200, c.firmware + 1), 3);
        // ModbusMaster::read returns an empty vector on failure, so a size of 0 means the register
        // was refused.
        EXPECT_EQ(master.read(239, 1).size(), c.hasEnergyReset ? 1u : 0u);
        EXPECT_EQ(master.write(100, 1), 2) << "measurements are read-only";
    }
}

TEST(Simulator, RelayCommandAndAlarmReset) {
    SimProcess sim;
    ModbusMaster master(sim);
    // at(0) throws when the read failed and returned nothing, so a broken link ends the test
    // instead of reading past an empty vector.
    auto status = [&] { return master.read(240, 1).at(0); };
    ASSERT_TRUE(status() & 0x02) << "the load relay starts closed";

    ASSERT_EQ(master.write(220, 0), 0);
    EXPECT_FALSE(status() & 0x02);
    // Polled rather than read once, because the currents need not be zero in the very first answer
    // after the relay opens.
    EXPECT_TRUE(waitUntil([&] {
        return master.read(100, 3) == std::vector<std::uint16_t>{0, 0, 0};
    })) << "no load current with the relay open";
    // Register 220 takes 0 to open and 2 to close; the value between them is refused as illegal.
    EXPECT_EQ(master.write(220, 1), 3);
    ASSERT_EQ(master.write(220, 2), 0);
    EXPECT_TRUE(status() & 0x02);

    ASSERT_EQ(sim.command("alarm 9 on"), "ok");
    // Alarm 9 is bit 9 of a 32-bit word with the low half in register 241: 1 << 9 is 0x0200, and
    // the upper half in 242 stays 0.
    EXPECT_EQ(master.read(241, 2), (std::vector<std::uint16_t>{0x0200, 0}));
    EXPECT_TRUE(status() & 0x01) << "fault bit follows the alarm word";
    ASSERT_EQ(master.write(221, 1), 0);
    EXPECT_EQ(master.read(241, 2), (std::vector<std::uint16_t>{0, 0}));
    EXPECT_FALSE(status() & 0x01);

    // With remote switching forbidden (dUd = 0) the command is refused.
    ASSERT_EQ(master.write(201, 0), 0);
    // The same value was accepted above, so the answer is exception 4, not 3: the device's setting
    // stands in the way, not the value. The relay must stay closed.
    EXPECT_EQ(master.write(220, 0), 4);
    EXPECT_TRUE(status() & 0x02);
}

TEST(Simulator, ScenarioRaisesAlarmsAndFillsTheLog) {
    SimProcess sim({SimOptions::Link::Tcp, 1, 5, 14, {"--scenario", "--speed", "40"}});
    std::uint32_t seen = 0;
    bool tripped = false;
    // One scenario cycle is 150 model seconds, under 4 s here.
    EXPECT_TRUE(waitUntil(
        [&] {
            // Alarms come and go during the cycle, so their bits are collected over all polls; one
            // reading need not show them together.
            seen |= sim.get(241) | (std::uint32_t(sim.get(242)) << 16);
            tripped = tripped || !(sim.get(240) & 0x02);
            // Bits are only ever added to seen, so an alarm outside the expected set makes this
            // comparison fail until the time-out, and the test fails with it.
            return seen == 0x1C3 && tripped; // bits 0, 1, 6, 7, 8
        },
        30s));
    EXPECT_EQ(seen, 0x1C3u);
    EXPECT_TRUE(tripped) << "the overload on the main threshold opens the load relay";

    // The newest slot holds an alarm of the scenario, stamped with the minute counter at that time.
    const int newest = sim.get(147);
    ASSERT_GE(newest, 0);
    ASSERT_LT(newest, 5);
    // The log has five slots of four registers each from 243 on, so slot 4 starts at 259. The
    // first register of a slot is the alarm code, the third and fourth are the time stamp, high
    // word first.
    const int base = 243 + 4 * newest;
    const std::set<int> scenarioCodes{0, 1, 6, 7, 8};
    EXPECT_TRUE(scenarioCodes.count(sim.get(base)));
    const std::uint32_t stamp = (std::uint32_t(sim.get(base + 2)) << 16) | sim.get(base + 3);
    // Read after the stamp, so that the counter can only have moved on and stamp <= now holds.
    const std::uint32_t now = (std::uint32_t(sim.get(98)) << 16) | sim.get(99);
    EXPECT_GE(stamp, 600u);
    EXPECT_LE(stamp, now);
}

TEST(Simulator, AsciiFramingOnThePseudoTerminal) {
    SimProcess sim({SimOptions::Link::SerialAscii, 1, 5, 14, {}});
    const int fd = ::open(sim.serialPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Raw mode is needed on this end of the terminal: the default line handling may echo input,
    // hold it back until a line ends and turn CR into LF, which would spoil the CR LF that ends a
    // frame.
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // Sends one request and collects the answer up to CR LF. On a time-out or a closed line it
    // returns what had arrived with a marker added, so the failed comparison shows how far the
    // answer got.
    auto exchange = [fd](const std::string& request) {
        EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        std::string answer;
        // The length is tested first, because size() - 2 would wrap around on a shorter string.
        while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\r\n") != 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return answer + "<time-out>";
            char c[64];
            const ssize_t n = ::read(fd, c, sizeof c);
            if (n <= 0)
                return answer + "<closed>";
            answer.append(c, static_cast<std::size_t>(n));
        }
        return answer;
    };
    // Garbage before the colon and a frame with a wrong LRC are ignored; lower-case digits are read.
    EXPECT_EQ(exchange("xx:010300000002FB\r\n:010300000002fa\r\n"), ":0103040005000EE5\r\n");
    // 0x0064 is register 100, a current that varies, so only the fixed start is compared: unit 1,
    // function 3, two data bytes.
    EXPECT_EQ(exchange(":01030064000197\r\n").substr(0, 7), ":010302");
    // The request writes 0x270F, or 9999, to register 0x0099, or 153. The answer sets the top bit
    // of the function, 06 becoming 86, and carries exception 3.
    EXPECT_EQ(exchange(":01060099270F2A\r\n"), ":01860376\r\n") << "rated power 9999 kW is out of range";
    ASSERT_EQ(sim.command("fault checksum on"), "ok");
    // The data are the same as in the first answer; only the checksum differs, BF in place of the
    // correct E5.
    EXPECT_EQ(exchange(":010300000002FA\r\n"), ":0103040005000EBF\r\n");
    ::close(fd);
}

TEST(Simulator, ServesAGivenSerialDeviceAndWritesItsPath) {
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string pathFile =
        (std::filesystem::temp_directory_path() / ("vx742-sim-path-" + std::to_string(::getpid()))).string();
    // The simulator opens the slave end by name while the test keeps both descriptors, so the
    // terminal pair exists until the closes at the end.
    SimProcess sim({SimOptions::Link::SerialRtu, 1, 5, 14, {"--serial", name, "--path-file", pathFile}});
    EXPECT_EQ(sim.serialPath(), name);
    std::ifstream written(pathFile);
    std::string line;
    EXPECT_TRUE(std::getline(written, line) && line == name);
    std::filesystem::remove(pathFile);

    // The test holds the other end of the line: a raw RTU request for registers 0-1.
    const unsigned char request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    ASSERT_EQ(::write(master, request, sizeof request), static_cast<ssize_t>(sizeof request));
    std::vector<unsigned char> answer;
    // Nine bytes are due: unit, function, byte count, two registers of two bytes and the CRC. They
    // may arrive in several pieces.
    while (answer.size() < 9) {
        pollfd p{master, POLLIN, 0};
        unsigned char chunk[32];
        ssize_t n = 0;
        if (::poll(&p, 1, 5000) <= 0 || (n = ::read(master, chunk, sizeof chunk)) <= 0)
            break;
        answer.insert(answer.end(), chunk, chunk + n);
    }
    EXPECT_EQ(answer, (std::vector<unsigned char>{0x01, 0x03, 0x04, 0x00, 0x05, 0x00, 0x0E, 0x6B, 0xF6}));
    ::close(master);
    ::close(slave);
}

// Raw RTU frames on the simulator's line, as a master on a shared line sends them.
class RtuLine {
  public:
    // Opens the terminal and makes it raw, so no byte of a binary frame is echoed or translated. A
    // failed open is not reported here: callers must check open() before sending.
    explicit RtuLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~RtuLine() { ::close(fd_); }
    RtuLine(const RtuLine&) = delete;
    RtuLine& operator=(const RtuLine&) = delete;
    bool open() const { return fd_ >= 0; }

    // Appends the Modbus CRC-16, which starts at 0xFFFF, shifts right with polynomial 0xA001 and
    // goes out low byte first. For 01 03 00 00 00 02 the CRC is 0x0BC4, so C4 0B is added.
    static std::vector<unsigned char> frame(std::vector<unsigned char> bytes, bool goodCrc = true) {
        std::uint16_t crc = 0xFFFF;
        for (unsigned char b : bytes) {
            crc ^= b;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                : static_cast<std::uint16_t>(crc >> 1);
        }
        // XOR with a value that is non-zero in both halves changes both CRC bytes, so the result
        // can never match by chance.
        if (!goodCrc)
            crc ^= 0x5555;
        bytes.push_back(static_cast<unsigned char>(crc & 0xFF));
        bytes.push_back(static_cast<unsigned char>(crc >> 8));
        return bytes;
    }
    // ASSERT_EQ leaves only this function, which must therefore return void; the calling test goes
    // on after a failure.
    void send(const std::vector<unsigned char>& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The next `size` bytes, fewer when nothing more came within 2 s.
    std::vector<unsigned char> receive(std::size_t size) {
        std::vector<unsigned char> got;
        while (got.size() < size) {
            pollfd p{fd_, POLLIN, 0};
            unsigned char chunk[64];
            ssize_t n = 0;
            // Never asks for more than is still missing, so bytes of a following answer stay on
            // the line for the next call.
            if (::poll(&p, 1, 2000) <= 0 ||
                (n = ::read(fd_, chunk, std::min(sizeof chunk, size - got.size()))) <= 0)
                break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

  private:
    int fd_;
};

TEST(Simulator, RtuLineAnswersEveryUnitItWasGivenAndNoOther) {
    SimProcess sim({SimOptions::Link::SerialRtu, 1, 5, 14, {"--also-unit", "2", "--also-unit", "7"}});
    RtuLine line(sim.serialPath());
    ASSERT_TRUE(line.open());
    const auto identify = [](unsigned char unit) {
        return RtuLine::frame({unit, 0x03, 0x00, 0x00, 0x00, 0x02});
    };
    // The expected answer differs between units only in the address and the CRC: all of them read
    // the same 5 and 14.
    const auto identified = [](unsigned char unit) {
        return RtuLine::frame({unit, 0x03, 0x04, 0x00, 0x05, 0x00, 0x0E});
    };
    // Unit 3 is another relay's: were it answered, that answer would come before unit 1's.
    for (unsigned char unit : {1, 2, 3, 7}) {
        line.send(identify(unit));
        // Nothing is read back for unit 3, so a stray answer would turn up in unit 7's turn and
        // fail that comparison.
        if (unit == 3)
            continue;
        EXPECT_EQ(line.receive(9), identified(unit)) << "unit " << int(unit);
    }
    // A write to a further unit changes the one register map; its answer repeats the request.
    const auto write = RtuLine::frame({7, 0x10, 0x00, 0x99, 0x00, 0x01, 0x02, 0x00, 0x0C});
    line.send(write);
    // The answer to function 0x10 stops after the register count, so it is six bytes and a CRC.
    // The value 0x000C then shows up as 12 in register 0x0099, or 153.
    EXPECT_EQ(line.receive(8), RtuLine::frame({7, 0x10, 0x00, 0x99, 0x00, 0x01}));
    EXPECT_EQ(sim.get(153), 12);
    // A frame with a broken CRC is never answered; the line is read again after its silence.
    line.send(RtuLine::frame({2, 0x03, 0x00, 0x00, 0x00, 0x02}, false));
    std::vector<unsigned char> answer;
    // The first request may be lost while the line recovers from the broken frame, so it is
    // repeated until something arrives. Any bytes end the wait; the comparison below decides
    // whether they are unit 1's answer.
    ASSERT_TRUE(waitUntil([&] {
        line.send(identify(1));
        answer = line.receive(9);
        return !answer.empty();
    }));
    EXPECT_EQ(answer, identified(1));
}

// A hole in the register map refuses every read that spans it, and only those.
TEST(Simulator, AGapRegisterRefusesTheReadsThatSpanIt) {
    SimProcess sim({SimOptions::Link::Tcp, 1, 5, 14, {"--gap", "103", "--gap", "160"}});
    ModbusMaster master(sim);
    // The pairs sit on both sides of each hole: 100+3 ends at 102 and is answered, 102+2 touches
    // 103 and is not; 150+10 ends at 159, 150+11 reaches 160.
    const struct {
        int reg, count;
        bool answered;
    } cases[] = {{100, 39, false}, {103, 1, false}, {102, 2, false},  {100, 3, true},
                 {104, 35, true},  {150, 10, true}, {150, 11, false}, {161, 2, true}};
    for (const auto& c : cases) {
        // Cleared so that an error left by an earlier case cannot pass for this one's.
        errno = 0;
        const auto values = master.read(c.reg, c.count);
        EXPECT_EQ(values.size(), c.answered ? std::size_t(c.count) : 0u) << c.reg << "+" << c.count;
        if (!c.answered) {
            EXPECT_EQ(errno, EMBXILADD) << c.reg << "+" << c.count;
        }
    }
    EXPECT_EQ(master.write(160, 10), 2) << "nor written";
}

TEST(Simulator, LineSpeedEmulationTakesTheLineTime) {
    // 8 request and 9 answer characters of 11 bits at 9600 bit/s, plus the turnaround: at least 39 ms.
    SimProcess sim({SimOptions::Link::SerialRtu, 1, 5, 14, {"--baud", "9600", "--turnaround", "20"}});
    ModbusMaster master(sim, 1, 9600);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(master.read(0, 2), (std::vector<std::uint16_t>{5, 14}));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 17 characters of 11 bits are 187 bits, 19479 µs at 9600 bit/s in integer arithmetic, and the
    // turnaround brings it to 39479 µs. Only a lower bound is checked, since scheduling can add
    // any amount.
    EXPECT_GE(elapsed, std::chrono::microseconds((8 + 9) * 11 * 1000000 / 9600 + 20000));
}

TEST(Simulator, ControlSocketAndCleanEndOnSigterm) {
    // The process id keeps test programs running at the same time from sharing a socket path.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vx742-sim-test-" + std::to_string(::getpid()) + ".sock"))
            .string();
    SimProcess sim({SimOptions::Link::Tcp, 1, 5, 14, {"--control", path}});
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Three commands go out in one piece, so the simulator has to split them at the newlines and
    // answer each in order.
    const std::string lines = "set 153 12\nget 153\nbogus\n";
    ASSERT_EQ(::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL), static_cast<ssize_t>(lines.size()));
    std::string replies;
    while (std::count(replies.begin(), replies.end(), '\n') < 3) {
        pollfd p{fd, POLLIN, 0};
        char chunk[256];
        ssize_t n = 0;
        if (::poll(&p, 1, 10000) <= 0 || (n = ::read(fd, chunk, sizeof chunk)) <= 0)
            break;
        replies.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Compares everything before the word error, leaving the rest of that message open. Without
    // that word find returns npos, the whole text is compared, and the third reply makes it fail.
    EXPECT_EQ(replies.substr(0, replies.find("error")), "ok\nvalue 12\n");
    EXPECT_EQ(sim.get(153), 12) << "both control paths reach the same device";

    ::kill(sim.pid(), SIGTERM);
    // The process must have ended before the path is checked, because the socket file goes away
    // during its shutdown.
    EXPECT_TRUE(waitUntil([&] { return !sim.running(); }));
    EXPECT_FALSE(std::filesystem::exists(path)) << "the socket file is removed on the way out";
}

} // namespace
