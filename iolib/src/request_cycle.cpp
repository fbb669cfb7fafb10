#include "request_cycle.h"

#include "vxio.h"

#include <mutex>
#include <semaphore>

namespace vxio {

namespace {

constexpr std::ptrdiff_t kGateCapacity = 5;

// The exchange slots of one open link, with the semaphores that live and die with them.
struct Binding {
    explicit Binding(std::shared_ptr<Transport> bound) : transport(std::move(bound)) {}

    std::shared_ptr<Transport> transport;
    std::counting_semaphore<kGateCapacity> readGate{kGateCapacity};
    std::counting_semaphore<kGateCapacity> writeGate{kGateCapacity};
    std::mutex busLock;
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
    std::lock_guard lock(bindingMutex);
    if (binding && binding->transport.get() == transport)
        dropped = std::move(binding);
}

int runRequest(const Request& request) {
    const std::shared_ptr<Binding> link = currentBinding();
    if (!link)
        return IO_ERR_IO;

    auto& gate = request.function == Function::ReadHolding ? link->readGate : link->writeGate;
    gate.acquire();
    Verdict verdict;
    {
        std::lock_guard bus(link->busLock);
        words.deviceError.store(0);
        verdict =
            link->transport->exchange(request, std::chrono::milliseconds(words.timeoutMilliseconds.load()));
        if (verdict.result == IO_ERR_EXCEPTION)
            words.deviceError.store(verdict.exceptionCode);
        if (verdict.result <= 0)
            words.userFlag.fetch_add(1);
    }
    gate.release();
    link->transport->afterRequest();
    return verdict.result;
}

} // namespace vxio
