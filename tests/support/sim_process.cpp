/*
 * Runs a simulator as a child process with a socket pair each for its stdin and stdout, and
 * exchanges text lines with it. The constructor forks and takes the first output line to learn the
 * TCP port or serial path; after that, command() sends a line and treats the next one as its
 * reply, which get() and set() interpret. Both phases read through readLine(), which keeps surplus
 * bytes in buffered_ for the next call. stopProcess() ends the child and closes the sockets, for
 * the destructor and for a constructor that fails after the fork.
 */
#include "sim_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef VX742_SIM_PATH
#error "VX742_SIM_PATH must name the simulator built with the tests"
#endif

namespace vxtest {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartDeadline = std::chrono::seconds(10);
constexpr auto kReplyDeadline = std::chrono::seconds(10);

std::vector<std::string> buildArguments(const SimOptions& o) {
    std::vector<std::string> args{simulatorPath()};
    switch (o.link) {
    case SimOptions::Link::Tcp:
        // Port 0 lets the system pick a free port; the constructor reads the actual number from
        // the first output line.
        args.insert(args.end(), {"--tcp", "127.0.0.1:0"});
        break;
    case SimOptions::Link::SerialRtu:
        args.insert(args.end(), {"--serial", "--rtu"});
        break;
    case SimOptions::Link::SerialAscii:
        args.insert(args.end(), {"--serial", "--ascii"});
        break;
    }
    args.insert(args.end(), {"--unit", std::to_string(o.unit), "--type", std::to_string(o.type), "--firmware",
                             std::to_string(o.firmware)});
    args.insert(args.end(), o.extraArgs.begin(), o.extraArgs.end());
    return args;
}

// Polls with WNOHANG so that it can give up, and reaps the child when it has ended. The child is
// checked at least once, even with a zero timeout.
bool waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as exited.
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    return false;
}

} // namespace

std::string simulatorPath() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("VX742_SIM"); env && *env)
        return env;
    return VX742_SIM_PATH;
}

std::string linkLabel(SimOptions::Link link) {
    switch (link) {
    case SimOptions::Link::Tcp:
        return "Tcp";
    case SimOptions::Link::SerialRtu:
        return "Rtu";
    case SimOptions::Link::SerialAscii:
        return "Ascii";
    }
    return "?";
}

SimProcess::SimProcess(SimOptions opts) {
    // Socket pairs rather than pipes: writes use MSG_NOSIGNAL, so a simulator that died cannot kill the
    // test with SIGPIPE.
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    }
    // argv points into these strings, so args must stay alive and unchanged until execv has run in
    // the child.
    const std::vector<std::string> args = buildArguments(opts);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[1], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        // Links the test itself holds open (sockets, serial ports) must not live on in the simulator.
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv.data());
        // Reached only when execv failed. The child's exit closes its end of the stdout pair, so
        // the parent's readLine() sees end of file instead of waiting out the deadline.
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(in[1]);
    ::close(out[1]);
    // Stored before the fork result is checked, so that stopProcess() can close them when there is
    // no child.
    toSim_ = in[0];
    fromSim_ = out[0];
    if (pid_ < 0) {
        stopProcess();
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }

    std::string line;
    if (!readLine(line, Clock::now() + kStartDeadline)) {
        // The destructor does not run for a constructor that throws, so the child and sockets are
        // released here.
        stopProcess();
        throw std::runtime_error("the simulator " + args[0] + " did not report where it listens");
    }
    const std::string tcp = "listening tcp ", serial = "listening serial ";
    if (line.rfind(tcp, 0) == 0) {
        tcpPort_ = std::atoi(line.substr(line.rfind(':') + 1).c_str());
    } else if (line.rfind(serial, 0) == 0) {
        serialPath_ = line.substr(serial.size());
    } else {
        stopProcess();
        throw std::runtime_error("unexpected first line from the simulator: " + line);
    }
}

SimProcess::~SimProcess() {
    stopProcess();
}

void SimProcess::stopProcess() {
    // Once the child is reaped its pid may belong to another process, so exited_ keeps signals
    // from being sent to it.
    if (pid_ > 0 && !exited_) {
        const std::string quit = "quit\n";
        [[maybe_unused]] ssize_t n = ::send(toSim_, quit.data(), quit.size(), MSG_NOSIGNAL);
        if (!waitForExit(pid_, std::chrono::seconds(5))) {
            ::kill(pid_, SIGTERM);
            if (!waitForExit(pid_, std::chrono::seconds(3))) {
                ::kill(pid_, SIGKILL);
                waitForExit(pid_, std::chrono::seconds(5));
            }
        }
        exited_ = true;
    }
    if (toSim_ >= 0)
        ::close(toSim_);
    if (fromSim_ >= 0)
        ::close(fromSim_);
    // With both at -1, a second call closes nothing.
    toSim_ = fromSim_ = -1;
}

bool SimProcess::running() const {
    if (pid_ <= 0 || exited_)
        return false;
    int status = 0;
    // This call reaps an ended child, so the result has to be remembered for later calls and for
    // stopProcess().
    if (::waitpid(pid_, &status, WNOHANG) == pid_)
        exited_ = true;
    return !exited_;
}

bool SimProcess::readLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
        // One read can bring part of a line or several: from "ok\nvalue 5" this returns "ok" and
        // leaves "value 5" until its newline arrives.
        if (const auto eol = buffered_.find('\n'); eol != std::string::npos) {
            line = buffered_.substr(0, eol);
            buffered_.erase(0, eol + 1);
            return true;
        }
        // Recomputed each round, so partial data and interrupted polls do not extend the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Also keeps a negative value from poll(), which would wait without limit.
        if (left <= 0)
            return false;
        pollfd p{fromSim_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[512];
        const ssize_t n = ::read(fromSim_, chunk, sizeof chunk);
        if (n <= 0)
            return false; // the simulator is gone
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string SimProcess::command(const std::string& line) {
    // Held from sending until the reply is read, so concurrent callers cannot take each other's
    // replies.
    std::lock_guard lock(commandMutex_);
    const std::string text = line + "\n";
    if (::send(toSim_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        return "error the simulator does not take commands";
    std::string reply;
    if (!readLine(reply, Clock::now() + kReplyDeadline))
        return "error the simulator did not reply to: " + line;
    return reply;
}

int SimProcess::get(int reg) {
    const std::string reply = command("get " + std::to_string(reg));
    if (reply.rfind("value ", 0) != 0)
        throw std::runtime_error("get " + std::to_string(reg) + ": " + reply);
    // Skips the six characters of "value ", so "value 42" yields 42.
    return std::atoi(reply.c_str() + 6);
}

void SimProcess::set(int reg, int value) {
    const std::string reply = command("set " + std::to_string(reg) + " " + std::to_string(value));
    if (reply != "ok")
        throw std::runtime_error("set " + std::to_string(reg) + " " + std::to_string(value) + ": " + reply);
}

} // namespace vxtest
