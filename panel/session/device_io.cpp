#include "session/device_io.h"

#include "session/link_recovery.h"
#include "vxio.h"

DeviceIo DeviceIo::library() {
    // Guarded, so that the acquisition thread never reopens a lost link under one of these requests.
    return guardedByLink(DeviceIo{MODBUS_Read03, MODBUS_Write06});
}
