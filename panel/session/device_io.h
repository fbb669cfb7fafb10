#pragma once
// The two device requests the session issues, as replaceable functions: the program uses the I/O
// library's exports; tests wrap them to count or inspect requests. device_request.h tries them with the
// configured attempts.
#include <functional>

struct DeviceIo {
    // MODBUS_Read03(unit, reg, count, data, size): the answer's byte count (not necessarily 2 * count),
    // or a negative error.
    std::function<int(unsigned, unsigned, unsigned, unsigned char*, unsigned)> read03;
    // MODBUS_Write06(unit, reg, &value): 1 on success.
    std::function<int(unsigned, unsigned, int*)> write06;

    // The I/O library's own requests.
    static DeviceIo library();
};
