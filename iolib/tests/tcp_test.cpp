// Modbus TCP requests over loopback against a scripted server.
#include "scripted_peer.h"
#include "test_links.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <unistd.h>

namespace vxtest {
namespace {

using Chunks = std::vector<Bytes>;
// Requests travel over a loopback connection to a ScriptedPeer, whose replies are computed from
// the request because an answer has to repeat the transaction identifier the library chose. The
// frame helpers build those replies, and the table tests open a new connection to a new server for
// every row while the listener stays. The library's transaction counter runs on across
// connections, so the fixture compares each read request with the one before instead of expecting
// fixed numbers. The absolute start and the wrap are checked in a separate process. A request is
// 12 bytes: 7 of header and 5 of PDU, for reads and single writes alike.
constexpr std::size_t kTcpRequestSize = 12;
constexpr unsigned kPatientMilliseconds = 3000; // long enough that an early verdict is never a time-out
const Bytes kTwoRegisterData = {0x00, 0x05, 0x00, 0x0C};
// The PDU that carries kTwoRegisterData: function 3, byte count 4, then the data.
const Bytes kTwoRegisters = {0x03, 0x04, 0x00, 0x05, 0x00, 0x0C};

// High byte first: 01 02 is 258. A request shorter than two bytes makes at() throw.
std::uint16_t transactionOf(const Bytes& request) {
    return static_cast<std::uint16_t>((request.at(0) << 8) | request.at(1));
}

// A response frame: the application header, then the PDU from the function byte on.
Bytes frame(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu, std::uint16_t protocol = 0) {
    // The length field counts the unit byte as well as the PDU, so the 6 bytes of kTwoRegisters
    // give 7.
    const std::size_t length = pdu.size() + 1;
    Bytes out = {static_cast<std::uint8_t>(transaction >> 8),
                 static_cast<std::uint8_t>(transaction),
                 static_cast<std::uint8_t>(protocol >> 8),
                 static_cast<std::uint8_t>(protocol),
                 static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length),
                 unit};
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

// Byte 6 is the unit, behind two bytes each of transaction, protocol and length, so the reply
// matches the request in both unit and transaction.
Bytes answer(const Bytes& request, const Bytes& pdu) {
    return frame(transactionOf(request), request.at(6), pdu);
}

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cuts one frame into two chunks; at must not exceed its size. For the 13-byte answer, 5 cuts
// between the two length bytes, and 10 cuts after the first data byte.
std::vector<Bytes> splitAt(const Bytes& bytes, std::size_t at) {
    return {Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)),
            Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end())};
}

// The listener lives as long as the test, so its port stays the same while connect() replaces the
// server behind it.
class TcpLink : public testing::Test {
  protected:
    void TearDown() override {
        TCP_Close();
        server_.reset();
        DLL_SetIOTimeout(100);
    }

    void connect(Responder responder) {
        server_ = std::make_unique<ScriptedPeer>(kTcpRequestSize, std::move(responder));
        // The peer is attached to the listener before the library connects. It serves one
        // connection, so every connect() needs a new one.
        server_->serveFirstConnection(listener_.fd());
        ASSERT_EQ(TCP_Open(u"127.0.0.1", listener_.port()), IO_OK);
        DLL_SetIOTimeout(kPatientMilliseconds);
    }

    // Every request so far carried the next transaction identifier.
    void expectNextTransaction(const Bytes& request) {
        const std::uint16_t transaction = transactionOf(request);
        // The first request seen has nothing to compare with, since earlier tests in the process
        // may have moved the counter. An empty optional keeps that apart from a real identifier of
        // 0.
        if (lastTransaction_) {
            // The cast makes 0 the successor of 65535.
            EXPECT_EQ(transaction, static_cast<std::uint16_t>(*lastTransaction_ + 1));
        }
        lastTransaction_ = transaction;
    }

    LoopbackListener listener_;
    std::unique_ptr<ScriptedPeer> server_;
    std::optional<std::uint16_t> lastTransaction_;
};

// One row of the read table. The reply is a function because the transaction identifier is not
// known until the request arrives.
struct ReadCase {
    const char* what;
    Responder reply;
    int result;
    unsigned size = 16;
    unsigned deviceError = 0;
    unsigned timeout = kPatientMilliseconds;
};

TEST_F(TcpLink, ReadsMatchTheirTransactionAndUnit) {
    // A frame with another transaction or protocol is skipped and the wait goes on, but the right
    // transaction from the wrong unit is an error at once. Unlike on a serial link, the data may
    // fill the buffer exactly: 4 bytes fit a size of 4, and a size of 3 gives IO_ERR_SIZE.
    const ReadCase cases[] = {
        {"answer", [](const Bytes& r) { return Chunks{answer(r, kTwoRegisters)}; }, 4},
        {"late answer in front, same segment",
         [](const Bytes& r) {
             // Both frames arrive in one chunk, so the library has to find the second one behind
             // the first. Before transaction 0 the late one is 65535.
             const Bytes late = frame(transactionOf(r) - 1, 9, {0x03, 0x04, 0xDE, 0xAD, 0xBE, 0xEF});
             return Chunks{joined(late, answer(r, kTwoRegisters))};
         },
         4},
        {"late answer in its own segment",
         [](const Bytes& r) {
             // Here the unit is right, so the transaction alone marks the frame as late. Taking it
             // would give 2 bytes instead of 4.
             return Chunks{frame(transactionOf(r) - 1, 1, {0x03, 0x02, 0xDE, 0xAD}),
                           answer(r, kTwoRegisters)};
         },
         4},
        {"other protocol skipped",
         [](const Bytes& r) {
             // Transaction and unit both match; the protocol field of 1 is the one difference.
             return Chunks{
                 joined(frame(transactionOf(r), 1, {0x03, 0x02, 0xDE, 0xAD}, 1), answer(r, kTwoRegisters))};
         },
         4},
        {"split in the header", [](const Bytes& r) { return splitAt(answer(r, kTwoRegisters), 5); }, 4},
        {"split in the data", [](const Bytes& r) { return splitAt(answer(r, kTwoRegisters), 10); }, 4},
        {"stops short", [](const Bytes& r) { return Chunks{splitAt(answer(r, kTwoRegisters), 10).front()}; },
         IO_ERR_TIMEOUT, 16, 0, 100},
        {"wrong unit", [](const Bytes& r) { return Chunks{frame(transactionOf(r), 2, kTwoRegisters)}; },
         IO_ERR_FRAME},
        {"exception",
         [](const Bytes& r) {
             // 0x83 is function 3 with the top bit set, and the 2 behind it is the code that
             // MODBUS_GetDeviceError returns.
             return Chunks{answer(r, {0x83, 0x02})};
         },
         IO_ERR_EXCEPTION, 16, 2},
        {"byte count past the frame",
         [](const Bytes& r) {
             // The header is consistent, with a length of 5 for the unit and four PDU bytes, but
             // the count promises 4 data bytes where 2 follow.
             return Chunks{answer(r, {0x03, 0x04, 0x00, 0x05})};
         },
         IO_ERR_FRAME},
        {"byte count fills the buffer exactly",
         [](const Bytes& r) { return Chunks{answer(r, kTwoRegisters)}; }, 4, 4},
        {"buffer too small", [](const Bytes& r) { return Chunks{answer(r, kTwoRegisters)}; }, IO_ERR_SIZE, 3},
        {"no answer", [](const Bytes&) { return Chunks{}; }, IO_ERR_TIMEOUT, 16, 0, 50},
        {"oversized answer is dropped",
         [](const Bytes& r) {
             // The PDU has 1502 bytes. The library reports no error for it but goes on waiting for
             // a usable answer, so the row ends at its 200 ms time-out.
             return Chunks{answer(r, joined({0x03, 0xFF}, Bytes(1500, 0x11)))};
         },
         IO_ERR_TIMEOUT, 16, 0, 200},
    };
    // The request after its transaction: protocol 0, length 6, unit 1, function 3, start register
    // 0, two registers.
    const Bytes expectedRequestTail = {0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        connect(c.reply);
        DLL_SetIOTimeout(c.timeout);
        unsigned char data[16] = {};
        EXPECT_EQ(MODBUS_Read03(1, 0, 2, data, c.size), c.result);
        EXPECT_EQ(MODBUS_GetDeviceError(), c.deviceError);
        if (c.result > 0) {
            EXPECT_EQ(Bytes(data, data + c.result), kTwoRegisterData);
        }
        const auto requests = server_->awaitRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Bytes(requests[0].begin() + 2, requests[0].end()), expectedRequestTail);
        expectNextTransaction(requests[0]);
        // Ends the connection but keeps lastTransaction_, so the next row also checks that the
        // counter goes on after reconnecting.
        TearDown();
    }
}

struct WriteCase {
    const char* what;
    int value;
    Bytes reply; // from the function byte on
    int result;
};

TEST_F(TcpLink, WritesAreConfirmedByTheirEcho) {
    // The confirmation must repeat both register and value: 0xDD is register 221 where 220 was
    // written. Of the value only the low 16 bits count, so 0x10001 is confirmed by 0x0001. A
    // confirmation cut to three bytes is a frame error, not a wrong echo.
    const WriteCase cases[] = {
        {"echo", 1, {0x06, 0x00, 0xDC, 0x00, 0x01}, 1},
        {"echo of the low 16 bits", 0x10001, {0x06, 0x00, 0xDC, 0x00, 0x01}, 1},
        {"echo of another value", 1, {0x06, 0x00, 0xDC, 0x00, 0x02}, IO_ERR_ECHO},
        {"echo of another register", 1, {0x06, 0x00, 0xDD, 0x00, 0x01}, IO_ERR_ECHO},
        {"confirmation too short", 1, {0x06, 0x00, 0xDC}, IO_ERR_FRAME},
        {"exception", 1, {0x86, 0x03}, IO_ERR_EXCEPTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The closure holds its own copy of the reply, and answer() adds the header that fits the
        // request.
        connect([reply = c.reply](const Bytes& r) { return Chunks{answer(r, reply)}; });
        int value = c.value;
        EXPECT_EQ(MODBUS_Write06(1, 220, &value), c.result);
        const auto requests = server_->awaitRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(Bytes(requests[0].begin() + 2, requests[0].end()),
                  Bytes({0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0xDC, 0x00, 0x01}));
        TearDown();
    }
}

TEST_F(TcpLink, OpeningRefusesWhatIsNoReachableIpv4Address) {
    // A null address fails before there is a socket, so nothing is recorded as open.
    EXPECT_EQ(TCP_Open(nullptr, listener_.port()), IO_ERR_SOCKET);
    EXPECT_EQ(TCP_IsOpen(), 0);

    // The socket exists once the address is looked at, so it stays recorded until closed.
    EXPECT_EQ(TCP_Open(u"localhost", listener_.port()), IO_ERR_CONNECT);
    EXPECT_EQ(TCP_IsOpen(), 1);
    unsigned char data[16];
    // Recorded as open does not mean connected: a request on this socket fails.
    EXPECT_EQ(MODBUS_Read03(1, 0, 2, data, sizeof data), IO_ERR_IO);
    EXPECT_EQ(TCP_Close(), IO_OK);
    EXPECT_EQ(TCP_IsOpen(), 0);

    EXPECT_EQ(TCP_Open(u"::1", listener_.port()), IO_ERR_CONNECT);
    // These are full-width digits for 127, which must not be taken for the ASCII ones.
    EXPECT_EQ(TCP_Open(u"\uFF11\uFF12\uFF17.0.0.1", listener_.port()), IO_ERR_CONNECT);
    EXPECT_EQ(TCP_Open(std::u16string(300, u'1').c_str(), listener_.port()), IO_ERR_CONNECT);
    EXPECT_EQ(TCP_Open(u"127.0.0.1", 0), IO_ERR_CONNECT);
    // The temporary listener is destroyed at the end of this statement and leaves a port number
    // that was free a moment ago.
    const std::uint16_t closedPort = LoopbackListener().port(); // nobody listens there any more
    EXPECT_EQ(TCP_Open(u"127.0.0.1", closedPort), IO_ERR_CONNECT);
    TCP_Close();

    // Only the low 16 bits of the port count.
    connect([](const Bytes& r) { return Chunks{answer(r, kTwoRegisters)}; });
    TCP_Close();
    // Adding 0x10000 leaves the low 16 bits, and so the port, unchanged.
    EXPECT_EQ(TCP_Open(u"127.0.0.1", listener_.port() + 0x10000u), IO_OK);
}

TEST_F(TcpLink, NullBuffersGetACodeNotACrash) {
    connect([](const Bytes& r) { return Chunks{answer(r, kTwoRegisters)}; });
    EXPECT_EQ(MODBUS_Read03(1, 0, 2, nullptr, 16), IO_ERR_SIZE); // asked and answered, nowhere to put it
    EXPECT_EQ(MODBUS_Write06(1, 220, nullptr), IO_ERR_IO);       // nothing to send: not sent
    unsigned char data[16];
    // Once this read is answered, anything the write might have sent before it would already be
    // recorded, so the count below is final.
    EXPECT_EQ(MODBUS_Read03(1, 0, 2, data, sizeof data), 4);
    EXPECT_EQ(server_->requests().size(), 2u); // the two reads; the server answers in order
}

// Opening and closing a TCP link leave the count alone, whereas a serial port resets it: 7 stays 7
// on opening, becomes 8 with one failure and stays 8 on closing.
TEST_F(TcpLink, UserFlagCountsFailuresAndSurvivesOpenAndClose) {
    DLL_SetUserFlag(7);
    // Odd transactions get no answer. Two requests in a row contain exactly one odd identifier
    // wherever the counter stands, even across the wrap from 65535 to 0, so exactly one read
    // fails.
    connect(
        [](const Bytes& r) { return transactionOf(r) % 2 ? Chunks{} : Chunks{answer(r, kTwoRegisters)}; });
    EXPECT_EQ(DLL_GetUserFlag(), 7u);
    // Replaces the 3000 ms that connect() has set, because one of the reads is meant to time out.
    DLL_SetIOTimeout(50);
    unsigned char data[16];
    int failures = 0;
    for (int i = 0; i < 2; ++i)
        failures += MODBUS_Read03(1, 0, 2, data, sizeof data) > 0 ? 0 : 1;
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(DLL_GetUserFlag(), 8u);
    TCP_Close();
    EXPECT_EQ(DLL_GetUserFlag(), 8u);
}

TEST_F(TcpLink, APeerThatHangsUpEndsTheLinkAtTheNextFailedSend) {
    // Opens without a scripted server, so that the test holds the accepted socket and can close
    // it.
    ASSERT_EQ(TCP_Open(u"127.0.0.1", listener_.port()), IO_OK);
    const int accepted = listener_.acceptOne();
    ASSERT_GE(accepted, 0);
    ::close(accepted);

    DLL_SetIOTimeout(50);
    unsigned char data[16];
    int result = IO_ERR_TIMEOUT;
    // The first send after the hang-up can still succeed, as the system learns from the peer's
    // reset that the connection is gone. Time-outs are therefore passed over, for at most 20 tries
    // of 50 ms.
    for (int attempt = 0; attempt < 20 && result == IO_ERR_TIMEOUT; ++attempt)
        result = MODBUS_Read03(1, 0, 2, data, sizeof data);
    // The failed send also closes the link, which is why the next read reports IO_ERR_IO instead.
    EXPECT_EQ(result, IO_ERR_NOT_OPEN);
    EXPECT_EQ(TCP_IsOpen(), 0);
    EXPECT_EQ(MODBUS_Read03(1, 0, 2, data, sizeof data), IO_ERR_IO);
}

// Runs in a process of its own, in which the library has just been loaded; 0 when the first request
// carried transaction 1 and the 65536th carried 0.
int firstTransactionsOfAFreshLibrary() {
    // The result becomes the exit code of the process: 2 for no connection, 3 for a failed read, 1
    // for wrong identifiers.
    LoopbackListener listener;
    ScriptedPeer server(kTcpRequestSize, [](const Bytes& r) { return Chunks{answer(r, kTwoRegisters)}; });
    server.serveFirstConnection(listener.fd());
    if (TCP_Open(u"127.0.0.1", listener.port()) != IO_OK)
        return 2;
    DLL_SetIOTimeout(kPatientMilliseconds);
    unsigned char data[16];
    // Starting at 1, request 65535 carries 65535 and request 65536 carries 0.
    constexpr std::size_t kRequests = 65536;
    int failed = 0;
    for (std::size_t i = 0; i < kRequests && !failed; ++i)
        failed = MODBUS_Read03(1, 0, 2, data, sizeof data) != 4;
    TCP_Close();
    if (failed)
        return 3;
    const auto requests = server.awaitRequests(kRequests);
    // The size is compared first, so the elements are not touched when requests are missing.
    const bool right = requests.size() == kRequests && transactionOf(requests.front()) == 1 &&
                       transactionOf(requests[1]) == 2 && transactionOf(requests.back()) == 0;
    return right ? 0 : 1;
}

TEST(TcpTransactions, AFreshLibraryStartsAtOneAndWrapsToZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts the test binary anew
    // The other tests advance the counter in this process, so the check runs in a child, and
    // std::exit hands its result back as the exit code.
    EXPECT_EXIT(std::exit(firstTransactionsOfAFreshLibrary()), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vxtest
