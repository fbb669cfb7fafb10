// vx742-sim: a VX-742 load-protection relay as a Modbus slave, for demonstrations and tests.
#include "control.h"
#include "control_socket.h"
#include "device.h"
#include "faults.h"
#include "options.h"
#include "serial_server.h"
#include "stop_flag.h"
#include "tcp_server.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <poll.h>
#include <random>
#include <thread>
#include <unistd.h>

using namespace vxsim;

namespace {

// Runs before a link is opened, so the first request already meets these faults. The pause is
// counted from this call, not from the first request.
void applyStartFaults(const Options& o, Faults& f) {
    f.silent = o.silent;
    f.lateMs = o.lateMs;
    f.badChecksum = o.badChecksum;
    f.wrongUnit = o.wrongUnit;
    f.exceptionCode = o.exceptionCode;
    f.stale = o.stale;
    f.dropOnRequest = o.drop;
    if (o.pauseSeconds > 0)
        f.pauseFor(o.pauseSeconds);
}

// Writes to a temporary name and renames it over the target, so a program polling the file sees
// the old content or the whole path, not half a line. The inner block closes the stream, and so
// flushes it, before the rename.
bool writePathFile(const std::string& file, const std::string& path) {
    const std::string temporary = file + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!(out << path << '\n'))
            return false;
    }
    return std::rename(temporary.c_str(), file.c_str()) == 0;
}

// Control lines on stdin; replies on stdout. End of input only ends this reader.
void readStdin(const ControlTargets& targets) {
    LineSplitter splitter;
    while (!stopRequested) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // Waits in slices of kLookMs, so that stopRequested is noticed even when no input arrives.
        // A timeout and an interrupted poll both go back to the loop test.
        const int ready = ::poll(&p, 1, kLookMs);
        if (ready <= 0)
            continue;
        if (p.revents & POLLNVAL)
            return;
        char chunk[512];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0)
            return;
        splitter.feed(chunk, static_cast<std::size_t>(n), [&](const std::string& line) {
            const std::string reply = executeControl(targets, line);
            std::fputs((reply + "\n").c_str(), stdout);
            // stdout is buffered in blocks when it is a pipe, so without the flush a controlling
            // program would wait for a reply still held here.
            std::fflush(stdout);
        });
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string message;
    int exitCode = 0;
    auto options = parseOptions(argc, argv, message, exitCode);
    if (!options) {
        // Help was asked for and goes to stdout with code 0; errors go to stderr, which keeps
        // stdout free for the protocol lines.
        std::fputs(message.c_str(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    Options& o = *options;

    // Signals are taken by the main thread alone, with sigtimedwait; every thread inherits the mask.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    // Must come before the first thread is created: a thread started earlier would leave the
    // signals unblocked and SIGTERM would kill the process without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    // Tests the flag and not the value, so that --seed 0 still gives a repeatable run.
    if (!o.seedGiven)
        o.device.seed = std::random_device{}();
    Device device(o.device);
    Faults faults;
    applyStartFaults(o, faults);
    const auto unit = static_cast<std::uint8_t>(o.unit);

    std::unique_ptr<TcpServer> tcp;
    std::unique_ptr<SerialServer> serial;
    std::string error, listening;
    if (o.link == Options::Link::Tcp) {
        tcp = std::make_unique<TcpServer>(device, faults, unit);
        if (!tcp->listen(o.tcpAddress, o.tcpPort, error)) {
            std::cerr << "vx742-sim: " << error << '\n';
            return 1;
        }
        // Asks the server for its port because option port 0 lets the system choose one.
        listening = "listening tcp " + o.tcpAddress + ":" + std::to_string(tcp->port());
    } else {
        serial = std::make_unique<SerialServer>(device, faults, unit, o.framing, o.timing);
        serial->setAlsoUnits({o.alsoUnits.begin(), o.alsoUnits.end()});
        // A copy that starts empty when no device was named; openPseudoTerminal then fills in the
        // path that is written and printed below.
        std::string path = o.serialDevice;
        const bool opened =
            path.empty() ? serial->openPseudoTerminal(path, error) : serial->openDevice(path, error);
        if (!opened) {
            std::cerr << "vx742-sim: " << error << '\n';
            return 1;
        }
        // Done before the listening line is printed, so whoever waits for that line finds the file
        // in place.
        if (!o.pathFile.empty() && !writePathFile(o.pathFile, path)) {
            std::cerr << "vx742-sim: cannot write " << o.pathFile << '\n';
            return 1;
        }
        listening = "listening serial " + path;
    }

    // dropConnections stays empty on a serial link, which has no connections to drop.
    ControlTargets targets{device, faults, {}};
    if (tcp)
        targets.dropConnections = [&tcp] { tcp->dropConnections(); };
    ControlSocket controlSocket;
    if (!o.controlPath.empty() && !controlSocket.open(o.controlPath, error)) {
        std::cerr << "vx742-sim: " << error << '\n';
        return 1;
    }

    tcp ? tcp->start() : serial->start();
    if (!o.controlPath.empty())
        controlSocket.start([&targets](const std::string& line) { return executeControl(targets, line); });
    std::thread model([&device] {
        while (!stopRequested) {
            device.advance(Device::Clock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::thread input([&targets] { readStdin(targets); });

    std::fputs((listening + "\n").c_str(), stdout);
    std::fflush(stdout);

    // tv_nsec must stay below one second, so kLookMs has to be less than 1000.
    const timespec look{0, kLookMs * 1000 * 1000};
    while (!stopRequested)
        if (sigtimedwait(&endSignals, nullptr, &look) > 0)
            stopRequested = true;

    // Both threads hold references to locals of main and must end before it returns; each leaves
    // its loop once it sees stopRequested. The control socket stops before the links because its
    // commands can call into tcp through dropConnections.
    input.join();
    model.join();
    controlSocket.stop();
    if (tcp)
        tcp->stop();
    if (serial)
        serial->stop();
    return 0;
}
