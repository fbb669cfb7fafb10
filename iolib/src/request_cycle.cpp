#include "request_cycle.h"

#include "fifo_gate.h"
#include "vxio.h"

#include <mutex>

namespace vxio {

namespace {

constexpr unsigned kGateCapacity = 5;

// The exchange slots of one open link, with the gates and the bus lock that live and die with them.
// All three serve their waiters in arrival order, so a request waits for the exchange in progress and
// those queued before it, never for requests that came after it.
struct Binding {
    explicit Binding(std::shared_ptr<Transport> bound) : transport(std::move(bound)) {}

    // The link is going away: everyone still queued leaves without an exchange.
    void shut() {
        readGate.shut();
        writeGate.shut();
        busLock.shut();
    }

    std::shared_ptr<Transport> transport;
    FifoGate readGate{kGateCapacity};
    FifoGate writeGate{kGateCapacity};
    FifoGate busLock{1};
};

SharedWords words;
std::mutex bindingMutex; // guards the slot pointer only, never held during an exchange
std::shared_ptr<Binding> binding;

std::shared_ptr<Binding> currentBinding() {
    std::lock_guard lock(bindingMutex);
    return binding;
}

} // namespace

SharedWords& sharedWords() {
    return words;
}

void bindExchange(std::shared_ptr<Transport> transport) {
    auto fresh = std::make_shared<Binding>(std::move(transport));
    std::lock_guard lock(bindingMutex);
    binding = std::move(fresh);
}

void unbindExchange(const Transport* transport) {
    std::shared_ptr<Binding> dropped;
    {
        std::lock_guard lock(bindingMutex);
        if (binding && binding->transport.get() == transport)
            dropped = std::move(binding);
    }
    if (dropped)
        dropped->shut();
}

int runRequest(const Request& request) {
    const std::shared_ptr<Binding> link = currentBinding();
    if (!link)
        return IO_ERR_IO;

    FifoGate& gate = request.function == Function::ReadHolding ? link->readGate : link->writeGate;
    // The bus place is taken in the same step as the gate place: taken after it, a request preempted
    // in between would let the next one through the gate overtake it on the bus.
    FifoGate::Ticket busTicket = 0;
    if (!gate.enter([&] { busTicket = link->busLock.lineUp(); }))
        return IO_ERR_NOT_OPEN; // closed while queued: no exchange ran, so nothing is counted
    if (!link->busLock.enter(busTicket)) {
        gate.leave();
        return IO_ERR_NOT_OPEN;
    }
    words.deviceError.store(0);
    const Verdict verdict =
        link->transport->exchange(request, std::chrono::milliseconds(words.timeoutMilliseconds.load()));
    if (verdict.result == IO_ERR_EXCEPTION)
        words.deviceError.store(verdict.exceptionCode);
    if (verdict.result <= 0)
        words.userFlag.fetch_add(1);
    // The port is closed or the connection broke (it closes itself below): those queued behind this
    // request would only find the same.
    if (verdict.result == IO_ERR_NOT_OPEN)
        link->shut();
    link->busLock.leave();
    gate.leave();
    link->transport->afterRequest();
    return verdict.result;
}

} // namespace vxio
