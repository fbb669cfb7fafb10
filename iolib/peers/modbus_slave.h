// libmodbus answering as a slave in a thread of its own: RTU on a pseudo-terminal, or TCP on loopback.
// Holding register n holds registerValue(n).
#ifndef VXIO_MODBUS_SLAVE_H
#define VXIO_MODBUS_SLAVE_H

#include "test_links.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

struct _modbus;
struct _modbus_mapping_t;

namespace vxtest {

enum class SlaveLink { Rtu, Tcp };

class ModbusSlave {
  public:
    static constexpr int kUnit = 1;
    static constexpr int kRegisters = 200;
    static std::uint16_t registerValue(int address) {
        return static_cast<std::uint16_t>(0x1000 + 3 * address);
    }

    explicit ModbusSlave(SlaveLink link);
    ~ModbusSlave();
    ModbusSlave(const ModbusSlave&) = delete;
    ModbusSlave& operator=(const ModbusSlave&) = delete;

    // RTU: the terminal the master opens. TCP: the loopback port it connects to, one connection after
    // another.
    std::u16string serialName() const { return masterEnd_->name(); }
    std::uint16_t tcpPort() const { return port_; }

  private:
    void serveTcp();
    void serveConnection();
    void bridgeTerminals();

    const SlaveLink link_;
    _modbus* context_ = nullptr;
    _modbus_mapping_t* registers_ = nullptr;
    std::atomic<bool> stopping_{false};
    int listener_ = -1;
    std::uint16_t port_ = 0;
    // RTU: two pseudo-terminals joined back to back, so that master and slave each open a real terminal.
    std::unique_ptr<PtyPair> masterEnd_, slaveEnd_;
    std::thread bridge_;
    std::thread server_;
};

} // namespace vxtest

#endif
