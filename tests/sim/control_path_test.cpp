// What the simulator does with the path of its control socket: it takes over only a socket that nobody
// answers on, leaves everything else as it found it, and makes the socket its owner's alone.
#include "sim_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vxtest::SimOptions;
using vxtest::SimProcess;

// Holds the process-wide file mode mask for one scope and puts the previous mask back on leaving
// it. A child started inside the scope inherits the mask and keeps it after the scope ends.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

// Copies at most one character less than sun_path holds. copy() writes no terminator, so the
// zero-initialised structure supplies it.
sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// One control line over the socket at path; the reply line, or "" when nobody answers.
std::string askOver(const std::string& path, const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = socketAddress(path);
    std::string reply;
    // The temporary string with the newline lives until the whole condition is evaluated, so its
    // data() stays valid during send. MSG_NOSIGNAL turns a peer that has hung up into an error
    // return instead of a SIGPIPE that would end the test program.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, (line + "\n").data(), line.size() + 1, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(line.size() + 1)) {
        // A stream socket may deliver the reply in pieces, so reading goes on until the newline.
        // The 10 s limit applies to each wait, not to the whole reply.
        while (reply.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            char chunk[256];
            ssize_t n = 0;
            if (::poll(&p, 1, 10000) <= 0 || (n = ::read(fd, chunk, sizeof chunk)) <= 0)
                break;
            reply.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply.substr(0, reply.find('\n'));
}

struct Ended {
    bool ended = false; // false: still running at the deadline (then killed)
    int exitCode = -1;
    std::string errorOutput;
};

// Runs the simulator with args until it ends by itself (deadline 10 s), collecting what it writes to
// stderr. A simulator that starts serving instead of refusing does not end and is killed.
Ended runUntilItEnds(const std::vector<std::string>& args) {
    std::vector<std::string> all{vxtest::simulatorPath(), "--tcp", "127.0.0.1:0"};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into the strings of all, so they are taken only after the last insertion;
    // a reallocation would leave them dangling. execv needs the closing null pointer.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int errorPipe[2];
    // Close-on-exec drops both pipe ends in the started program, while the dup2 copy on stderr
    // survives. Once the parent closes its own write end too, end of file on the pipe means that
    // the child's stderr is gone.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    Ended result;
    // One fixed deadline for the whole run: each poll gets only the time left, so a child that
    // keeps writing cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{errorPipe[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[512];
        const ssize_t n = ::read(errorPipe[0], chunk, sizeof chunk);
        if (n <= 0) {
            result.ended = true; // stderr closed: the process is gone
            break;
        }
        result.errorOutput.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(errorPipe[0]);
    // The kill must come before waitpid, which would otherwise block for as long as the simulator
    // keeps serving.
    if (!result.ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed here or died from a signal has no exit status, so exitCode keeps its
    // -1.
    if (result.ended && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// Gives each test a new directory, removed with its contents after the test body and its local
// simulators are gone. When the directory cannot be made, folder is empty, which each test asserts
// against before using path.
class ControlPath : public testing::Test {
  protected:
    ~ControlPath() override { std::filesystem::remove_all(folder); }
    const std::filesystem::path folder = [] {
        // mkdtemp replaces the six X characters in place, so name itself holds the final path
        // afterwards.
        std::string name = (std::filesystem::temp_directory_path() / "vx742-sim-control-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(name.data()) ? name : std::string());
    }();
    // Must stay declared after folder, because members are initialised in declaration order.
    const std::string path = (folder / "control.sock").string();
};

TEST_F(ControlPath, TheSimulatorAndARegularFile) {
    ASSERT_FALSE(folder.empty());
    { std::ofstream(path) << "somebody's notes\n"; }
    const Ended run = runUntilItEnds({"--control", path});
    ASSERT_TRUE(run.ended) << "the simulator served instead of refusing the path";
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errorOutput.find(path), std::string::npos) << run.errorOutput;
    std::stringstream kept;
    kept << std::ifstream(path).rdbuf();
    EXPECT_EQ(kept.str(), "somebody's notes\n") << "the file is left as it was";
}

TEST_F(ControlPath, TheLiveSocketOfAnotherSimulator) {
    ASSERT_FALSE(folder.empty());
    SimProcess first({SimOptions::Link::Tcp, 1, 5, 14, {"--control", path}});
    // The 12 marks this device: a fresh simulator of this version starts with 10 in register 153,
    // so reading 12 later proves that the first one still answers.
    ASSERT_EQ(askOver(path, "set 153 12"), "ok");

    const Ended second = runUntilItEnds({"--control", path});
    ASSERT_TRUE(second.ended) << "a second simulator took over a live control socket";
    EXPECT_NE(second.exitCode, 0);
    EXPECT_NE(second.errorOutput.find(path), std::string::npos) << second.errorOutput;
    EXPECT_EQ(askOver(path, "get 153"), "value 12") << "the first simulator still answers on its socket";
}

TEST_F(ControlPath, AStaleSocketIsRemovedAndReused) {
    ASSERT_FALSE(folder.empty());
    // A socket file whose listener is gone, as a killed run leaves it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = socketAddress(path);
    // bind creates the socket file and close does not remove it. Without a listener, a connection
    // attempt to it is refused.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::is_socket(path));

    SimProcess sim({SimOptions::Link::Tcp, 1, 5, 14, {"--control", path}});
    // Register 0 returns the 5 given in the options, so the new simulator is the one answering.
    EXPECT_EQ(askOver(path, "get 0"), "value 5");
}

TEST_F(ControlPath, ModesUnderUmask000) {
    ASSERT_FALSE(folder.empty());
    std::unique_ptr<SimProcess> sim;
    {
        // A zero mask removes no permission bits, so the 0600 checked below cannot come from the
        // caller's mask. The unique_ptr lets the simulator outlive this scope.
        const ScopedUmask open(0);
        sim = std::make_unique<SimProcess>(SimOptions{SimOptions::Link::Tcp, 1, 5, 14, {"--control", path}});
    }
    struct stat info {};
    // lstat examines the path itself and would not follow a symbolic link.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << std::strerror(errno);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(askOver(path, "get 0"), "value 5");
}

} // namespace
