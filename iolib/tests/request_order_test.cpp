// Requests from several threads over one TCP link: they are served in the order they came, and closing
// the link sends the queued ones away without an exchange.
#include "scripted_peer.h"
#include "sim_process.h"
#include "test_links.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <linux/futex.h>
#include <list>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace vxtest {
namespace {

using Chunks = std::vector<Bytes>;
constexpr std::size_t kTcpRequestSize = 12;
constexpr unsigned kPollerRegister = 1; // the register the polling thread reads, as the acquisition does

unsigned registerOf(const Bytes& request) {
    return static_cast<unsigned>((request.at(8) << 8) | request.at(9));
}

// The peer's answer: the registers asked for (zeros), or the echo of a write.
Chunks answerOf(const Bytes& request) {
    Bytes out(request.begin(), request.begin() + 7);
    if (request.at(7) == 0x03) {
        const std::uint8_t bytes = static_cast<std::uint8_t>(2 * request.at(11));
        out.insert(out.end(), {0x03, bytes});
        out.insert(out.end(), bytes, 0);
    } else {
        out.insert(out.end(), request.begin() + 7, request.end());
    }
    const std::size_t length = out.size() - 6;
    out[4] = static_cast<std::uint8_t>(length >> 8);
    out[5] = static_cast<std::uint8_t>(length);
    return {out};
}

// True while the thread sleeps on a condition variable, which is where a request queued for the link
// waits. A mutex (of the C library or of a sanitizer's runtime) sleeps with a plain FUTEX_WAIT instead.
bool waitingOnConditionVariable(pid_t tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream statFile(task + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size() || stat[nameEnd + 2] != 'S')
        return false;
    std::ifstream syscallFile(task + "/syscall");
    long number = -1;
    std::string address, operation;
    syscallFile >> number >> address >> operation;
    return number == SYS_futex && !operation.empty() &&
           (std::stol(operation, nullptr, 16) & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET;
}

// One request issued on a thread of its own.
class QueuedRequest {
  public:
    enum class Kind { Read, Write };
    static constexpr int kNotYet = 1000;

    QueuedRequest(Kind kind, unsigned reg) {
        thread_ = std::thread([this, kind, reg] {
            tid_.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            int value = 7;
            unsigned char data[16] = {};
            result_.store(kind == Kind::Write ? MODBUS_Write06(1, reg, &value)
                                              : MODBUS_Read03(1, reg, 2, data, sizeof data));
        });
    }
    ~QueuedRequest() { thread_.join(); }
    QueuedRequest(const QueuedRequest&) = delete;
    QueuedRequest& operator=(const QueuedRequest&) = delete;

    // Waits until the request stands in the library's queue (its thread is blocked behind the link).
    bool queued() const {
        return waitUntil([&] { return tid_.load() != 0 && waitingOnConditionVariable(tid_.load()); });
    }
    bool ended() const { return result_.load() != kNotYet; }
    int result() const { return result_.load(); }

  private:
    std::atomic<pid_t> tid_{0};
    std::atomic<int> result_{kNotYet};
    std::thread thread_;
};

// The link with a device that holds back its answer to the poller's first read until the test lets
// it go, or never answers it; every other request is answered at once.
class HeldLink : public testing::Test {
  protected:
    void open(bool answerFirstPoll, unsigned timeoutMilliseconds) {
        peer_ = std::make_unique<ScriptedPeer>(kTcpRequestSize, [this, answerFirstPoll](const Bytes& r) {
            if (registerOf(r) == kPollerRegister && !firstPollSeen_.exchange(true)) {
                if (!answerFirstPoll)
                    return Chunks{};
                releaseFirstPoll_.wait();
            }
            return answerOf(r);
        });
        peer_->serveFirstConnection(listener_.fd());
        ASSERT_EQ(TCP_Open(u"127.0.0.1", listener_.port()), IO_OK);
        DLL_SetIOTimeout(timeoutMilliseconds);
    }

    void releaseFirstPoll() {
        if (!releaseFirstPoll_.try_wait())
            releaseFirstPoll_.count_down();
    }

    void TearDown() override {
        releaseFirstPoll();
        stopPolling_ = true;
        if (poller_.joinable())
            poller_.join();
        TCP_Close();
        peer_.reset();
        DLL_SetIOTimeout(100);
    }

    // Reads again and again, as the acquisition thread does, until told to stop.
    void startPolling() {
        poller_ = std::thread([this] {
            unsigned char data[16] = {};
            while (!stopPolling_) {
                const int result = MODBUS_Read03(1, kPollerRegister, 2, data, sizeof data);
                if (polls_.fetch_add(1) == 0)
                    firstPollResult_ = result;
                if (result == IO_ERR_IO)
                    return; // the link was closed
            }
        });
        ASSERT_EQ(peer_->awaitRequests(1).size(), 1u); // the first poll holds the link
    }

    std::vector<unsigned> servedRegisters() const {
        std::vector<unsigned> out;
        for (const Bytes& r : peer_->requests())
            out.push_back(registerOf(r));
        return out;
    }

    LoopbackListener listener_;
    std::unique_ptr<ScriptedPeer> peer_;
    std::atomic<bool> firstPollSeen_{false};
    std::latch releaseFirstPoll_{1};
    std::thread poller_;
    std::atomic<bool> stopPolling_{false};
    std::atomic<unsigned> polls_{0};
    std::atomic<int> firstPollResult_{0};
};

struct OrderCase {
    const char* what;
    bool answerFirstPoll;
    std::vector<QueuedRequest::Kind> queued; // in this order, behind the poll in progress
};

class RequestOrder : public HeldLink, public testing::WithParamInterface<OrderCase> {};

TEST_P(RequestOrder, QueuedRequestsGoBeforeThePollerComesBack) {
    const OrderCase& c = GetParam();
    // A silent device lets the first poll end by its time-out, which must outlast the queueing below.
    open(c.answerFirstPoll, c.answerFirstPoll ? 30000 : 3000);
    startPolling();

    std::list<QueuedRequest> requests;
    std::vector<unsigned> expected = {kPollerRegister};
    for (std::size_t i = 0; i < c.queued.size(); ++i) {
        const unsigned reg = 10 + static_cast<unsigned>(i);
        requests.emplace_back(c.queued[i], reg);
        ASSERT_TRUE(requests.back().queued()) << "request " << i;
        expected.push_back(reg);
    }
    if (polls_.load() != 0)
        GTEST_SKIP() << "the first poll timed out before the requests had queued; too slow a machine";
    releaseFirstPoll();

    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : requests)
            if (!r.ended())
                return false;
        return true;
    }));
    // The poller came straight back for its next read, yet everyone who waited went first.
    expected.push_back(kPollerRegister);
    ASSERT_TRUE(waitUntil([&] { return servedRegisters().size() >= expected.size(); }));
    const std::vector<unsigned> served = servedRegisters();
    EXPECT_EQ(std::vector<unsigned>(served.begin(), served.begin() + std::ptrdiff_t(expected.size())),
              expected);
    EXPECT_EQ(firstPollResult_.load(), c.answerFirstPoll ? 4 : IO_ERR_TIMEOUT);
    for (const auto& r : requests)
        EXPECT_GT(r.result(), 0);
}

using Kind = QueuedRequest::Kind;
INSTANTIATE_TEST_SUITE_P(
    HeldOrSilent, RequestOrder,
    testing::Values(OrderCase{"SlowPeer_WriteReadWrite", true, {Kind::Write, Kind::Read, Kind::Write}},
                    OrderCase{"SilentPeer_WriteReadWrite", false, {Kind::Write, Kind::Read, Kind::Write}},
                    // Two more readers than the read gate lets through wait at the gate, in order too.
                    OrderCase{"SlowPeer_SevenReads", true, std::vector<Kind>(7, Kind::Read)}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HeldLink, ClosingSendsQueuedRequestsAwayWithoutAnExchange) {
    open(true, 30000);
    startPolling();
    std::list<QueuedRequest> requests;
    for (const Kind kind : {Kind::Write, Kind::Read, Kind::Write}) {
        requests.emplace_back(kind, 20);
        ASSERT_TRUE(requests.back().queued());
    }

    // The close waits for the poll in progress; the queued requests need not.
    std::thread closer([] { TCP_Close(); });
    const bool allEnded = waitUntil([&] {
        for (const auto& r : requests)
            if (!r.ended())
                return false;
        return true;
    });
    releaseFirstPoll();
    closer.join();
    ASSERT_TRUE(allEnded) << "queued requests were still waiting for the exchange in progress";
    for (const auto& r : requests)
        EXPECT_EQ(r.result(), IO_ERR_NOT_OPEN);
    EXPECT_EQ(servedRegisters(), std::vector<unsigned>{kPollerRegister});
    EXPECT_EQ(TCP_IsOpen(), 0);
    unsigned char data[4];
    EXPECT_EQ(MODBUS_Read03(1, 0, 2, data, sizeof data), IO_ERR_IO);
}

} // namespace
} // namespace vxtest
