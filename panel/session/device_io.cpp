#include "device_io.h"

#include "vxio.h"

DeviceIo DeviceIo::library() {
    return DeviceIo{MODBUS_Read03, MODBUS_Write06};
}

unsigned attemptBudget(int modbusResponce) {
    return modbusResponce > 1 ? unsigned(modbusResponce) : 1;
}
