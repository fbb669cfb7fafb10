/*
 * Runs a libmodbus server on a background thread, over loopback TCP or over a serial line built
 * from two pseudo-terminals. The constructor fills the register table and opens the link before it
 * starts the server thread, which answers requests from that table. On RTU a second thread carries
 * bytes between the two terminals. The loops check stopping_ between short waits, and the
 * destructor sets it and joins the threads before it frees what they use.
 */
#include "modbus_slave.h"

#include <cerrno>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {

namespace {

// How often an idle slave looks at its stop request.
constexpr std::uint32_t kIdleLookMicroseconds = 50'000;

// Moves one chunk of at most 512 bytes. False means end of file, a read error or an incomplete
// write, and the bridge ends on it.
bool copyAvailable(int from, int to) {
    std::uint8_t chunk[512];
    const ssize_t n = ::read(from, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    return ::write(to, chunk, static_cast<std::size_t>(n)) == n;
}

} // namespace

ModbusSlave::ModbusSlave(SlaveLink link) : link_(link) {
    registers_ = modbus_mapping_new(0, 0, kRegisters, 0);
    for (int address = 0; address < kRegisters; ++address)
        registers_->tab_registers[address] = registerValue(address);

    if (link_ == SlaveLink::Tcp) {
        // Port 0 lets the system choose a free port, which getsockname reads back below.
        context_ = modbus_new_tcp("127.0.0.1", 0);
        listener_ = modbus_tcp_listen(context_, 1);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("libmodbus slave cannot listen");
        port_ = ntohs(address.sin_port);
    } else {
        masterEnd_ = std::make_unique<PtyPair>();
        slaveEnd_ = std::make_unique<PtyPair>();
        context_ = modbus_new_rtu(slaveEnd_->path().c_str(), 19200, 'N', 8, 1);
        if (!context_ || modbus_connect(context_) != 0)
            throw std::runtime_error("libmodbus slave cannot open its terminal");
        bridge_ = std::thread([this] { bridgeTerminals(); });
    }
    modbus_set_slave(context_, kUnit);
    // Makes modbus_receive give up with ETIMEDOUT after 50 ms without a request, so
    // serveConnection gets to look at stopping_.
    modbus_set_indication_timeout(context_, 0, kIdleLookMicroseconds);
    server_ = std::thread([this] { link_ == SlaveLink::Tcp ? serveTcp() : serveConnection(); });
}

ModbusSlave::~ModbusSlave() {
    stopping_ = true;
    if (listener_ >= 0)
        ::shutdown(listener_, SHUT_RDWR); // wakes a waiting accept
    // The joins come before the descriptors and the context are released, because both threads use
    // them until they return.
    server_.join();
    if (bridge_.joinable())
        bridge_.join();
    if (listener_ >= 0)
        ::close(listener_);
    modbus_close(context_);
    modbus_free(context_);
    modbus_mapping_free(registers_);
}

void ModbusSlave::serveTcp() {
    while (!stopping_) {
        if (modbus_tcp_accept(context_, &listener_) < 0)
            return;
        serveConnection();
        modbus_close(context_);
    }
}

void ModbusSlave::serveConnection() {
    std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stopping_) {
        const int length = modbus_receive(context_, query);
        // Zero means libmodbus ignored the request, so nothing is sent. On RTU an error does not
        // end the loop; only stopping_ does.
        if (length > 0)
            modbus_reply(context_, query, length, registers_);
        else if (length < 0 && errno != ETIMEDOUT && link_ == SlaveLink::Tcp)
            return; // the master closed the connection
    }
}

void ModbusSlave::bridgeTerminals() {
    const int a = masterEnd_->deviceSide();
    const int b = slaveEnd_->deviceSide();
    while (!stopping_) {
        pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(ends, 2, kIdleLookMicroseconds / 1000) <= 0)
            continue;
        if ((ends[0].revents & POLLIN) && !copyAvailable(a, b))
            return;
        if ((ends[1].revents & POLLIN) && !copyAvailable(b, a))
            return;
    }
}

} // namespace vxtest
