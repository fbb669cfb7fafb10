// The request cycle every transport shares: gates, bus lock, failure count and device error.
#ifndef VXIO_REQUEST_CYCLE_H
#define VXIO_REQUEST_CYCLE_H

#include "transport.h"

#include <atomic>
#include <memory>

namespace vxio {

// Words that any thread reads and writes without the bus lock.
struct SharedWords {
    std::atomic<unsigned> timeoutMilliseconds{100};
    std::atomic<unsigned> framingMode{0}; // 0 RTU, 1 ASCII; read when a serial port opens
    std::atomic<unsigned> userFlag{0};    // failed requests since the serial port opened
    std::atomic<unsigned> deviceError{0}; // exception code of the last exception response
};
SharedWords& sharedWords();

// Binds a link's transport to the exchange slots, with fresh read and write gates (5 each) and bus lock.
void bindExchange(std::shared_ptr<Transport> transport);
// Empties the slots if they hold this transport. Requests queued at its gates or bus lock leave with
// IO_ERR_NOT_OPEN without an exchange; the exchange in progress, if any, runs to its end.
void unbindExchange(const Transport* transport);

// One request: gate, bus lock, exchange, failure count; waiters are served in arrival order.
// IO_ERR_IO when no link is bound, IO_ERR_NOT_OPEN when the link closed while the request waited.
int runRequest(const Request& request);

} // namespace vxio

#endif
