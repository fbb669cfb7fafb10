// A libmodbus master connected to a running simulator, for tests that need a plain Modbus peer.
#pragma once

#include "sim_process.h"

#include <modbus.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class ModbusMaster {
  public:
    explicit ModbusMaster(const vxtest::SimProcess& sim, int unit = 1, int baud = 19200) {
        ctx_ = sim.tcpPort() ? modbus_new_tcp("127.0.0.1", sim.tcpPort())
                             : modbus_new_rtu(sim.serialPath().c_str(), baud, 'N', 8, 1);
        if (!ctx_ || modbus_connect(ctx_) != 0)
            throw std::runtime_error(std::string("cannot connect a libmodbus master: ") +
                                     modbus_strerror(errno));
        modbus_set_slave(ctx_, unit);
        modbus_set_response_timeout(ctx_, 2, 0);
    }
    ~ModbusMaster() {
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
    ModbusMaster(const ModbusMaster&) = delete;
    ModbusMaster& operator=(const ModbusMaster&) = delete;

    // The registers, or an empty vector when the read failed (errno tells why).
    std::vector<std::uint16_t> read(int reg, int count) {
        std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
        if (modbus_read_registers(ctx_, reg, count, values.data()) != count)
            return {};
        return values;
    }
    // 0 on success, otherwise the Modbus exception code (or -1 for other failures).
    int write(int reg, int value) {
        if (modbus_write_register(ctx_, reg, static_cast<std::uint16_t>(value)) == 1)
            return 0;
        return errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 20 ? errno - MODBUS_ENOBASE : -1;
    }
    modbus_t* context() { return ctx_; }

  private:
    modbus_t* ctx_ = nullptr;
};
