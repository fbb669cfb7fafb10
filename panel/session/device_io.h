#pragma once
// The two device requests the session issues, as replaceable functions: the program uses the I/O
// library's exports; tests wrap them to count or inspect requests.
#include <functional>

struct DeviceIo {
    // MODBUS_Read03(unit, reg, count, data, size): byte count above 0 on success.
    std::function<int(unsigned, unsigned, unsigned, unsigned char*, unsigned)> read03;
    // MODBUS_Write06(unit, reg, &value): 1 on success.
    std::function<int(unsigned, unsigned, int*)> write06;

    // The I/O library's own requests.
    static DeviceIo library();
};

// Number of attempts a request gets under the retry setting modbus_responce: the setting itself, but
// at least one.
unsigned attemptBudget(int modbusResponce);
