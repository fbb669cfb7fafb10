#include "links.h"

#include "names.h"
#include "request_cycle.h"
#include "serial_port.h"
#include "tcp_link.h"
#include "vxio.h"

#include <mutex>

namespace vxio {

namespace {

constexpr std::size_t kLongestPortName = 249;
// Longer than any dotted IPv4 address; what is longer is no address.
constexpr std::size_t kLongestAddress = 64;

struct Links {
    std::mutex mutex; // the two handles; a TCP link may close itself from a request thread
    std::shared_ptr<SerialPort> serial;
    std::shared_ptr<TcpLink> tcp;
};

Links& links() {
    static Links instance;
    return instance;
}

template <typename Link> std::shared_ptr<Link> current(std::shared_ptr<Link> Links::*slot) {
    std::lock_guard lock(links().mutex);
    return links().*slot;
}

template <typename Link> void record(std::shared_ptr<Link> Links::*slot, std::shared_ptr<Link> link) {
    std::lock_guard lock(links().mutex);
    links().*slot = std::move(link);
}

// Takes the link out of its slot; closing happens outside the lock, since it may wait for an exchange.
template <typename Link> std::shared_ptr<Link> takeOut(std::shared_ptr<Link> Links::*slot, const Link* only) {
    std::lock_guard lock(links().mutex);
    std::shared_ptr<Link>& held = links().*slot;
    if (only && held.get() != only)
        return nullptr;
    return std::move(held);
}

// Closes the slot's link (only if it is `only`, when given): first no request can take it, then it closes.
template <typename Link> void closeLink(std::shared_ptr<Link> Links::*slot, const Link* only) {
    const auto link = takeOut(slot, only);
    if (!link)
        return;
    unbindExchange(link.get());
    link->close();
}

void closeBrokenTcp(TcpLink& link) {
    closeLink(&Links::tcp, &link);
}

} // namespace

int comOpen(const char16_t* name) {
    if (!name)
        return IO_ERR_OPEN;
    comClose();
    const std::u16string_view text = boundedText(name, kLongestPortName);
    if (text.size() > kLongestPortName)
        return IO_ERR_SIZE;
    const Framing framing = sharedWords().framingMode.load() == 1 ? Framing::Ascii : Framing::Rtu;
    auto port = SerialPort::open(serialDevicePath(toUtf8(text)), framing);
    if (!port)
        return IO_ERR_OPEN;
    record(&Links::serial, port);
    bindExchange(std::move(port));
    sharedWords().userFlag.store(0);
    return IO_OK;
}

int comSetup(unsigned speed, unsigned bits, unsigned parity, unsigned stop) {
    const auto port = current(&Links::serial);
    return port ? port->setup(speed, bits, parity, stop) : IO_ERR_OPEN;
}

int comClose() {
    closeLink<SerialPort>(&Links::serial, nullptr);
    sharedWords().userFlag.store(0);
    return IO_OK;
}

bool comIsOpen() {
    return current(&Links::serial) != nullptr;
}

int tcpOpen(const char16_t* address, unsigned port) {
    if (!address)
        return IO_ERR_SOCKET;
    tcpClose();
    auto link = TcpLink::create(&closeBrokenTcp);
    if (!link)
        return IO_ERR_SOCKET;
    // Recorded from here on, connected or not: the next open or close closes it.
    record(&Links::tcp, link);
    if (link->configure() != IO_OK)
        return IO_ERR_CONNECT;
    const std::u16string_view text = boundedText(address, kLongestAddress);
    if (text.size() > kLongestAddress ||
        link->connect(toUtf8(text), static_cast<std::uint16_t>(port)) != IO_OK)
        return IO_ERR_CONNECT;
    if (link->startReceiving() != IO_OK)
        return IO_ERR_NETINIT;
    bindExchange(std::move(link));
    return IO_OK;
}

int tcpClose() {
    closeLink<TcpLink>(&Links::tcp, nullptr);
    return IO_OK;
}

bool tcpIsOpen() {
    return current(&Links::tcp) != nullptr;
}

} // namespace vxio
