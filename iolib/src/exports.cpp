// The C entry points: thin, each hands its arguments to the C++ core and returns a result code.
#include "vxio.h"

#include "links.h"
#include "request_cycle.h"

using vxio::sharedWords;

namespace {

constexpr int kLibraryVersion = VXIO_VERSION;

// No C++ exception may cross the C boundary; running out of memory is reported as the call's failure.
template <typename Call> int guarded(int failure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

} // namespace

extern "C" {

VXIO_API int DLL_GetVersion(void) {
    return kLibraryVersion;
}

VXIO_API int DLL_SetIOMode(unsigned mode) {
    if (mode > 1)
        return 0;
    sharedWords().framingMode.store(mode);
    return 1;
}

VXIO_API void DLL_SetIOTimeout(unsigned milliseconds) {
    sharedWords().timeoutMilliseconds.store(milliseconds);
}

VXIO_API unsigned DLL_GetUserFlag(void) {
    return sharedWords().userFlag.load();
}

VXIO_API void DLL_SetUserFlag(unsigned value) {
    sharedWords().userFlag.store(value);
}

VXIO_API unsigned MODBUS_GetDeviceError(void) {
    return sharedWords().deviceError.load();
}

VXIO_API int COM_Open(const char16_t* name) {
    return guarded(IO_ERR_OPEN, [&] { return vxio::comOpen(name); });
}

VXIO_API int COM_Setup(unsigned speed, unsigned bits, unsigned parity, unsigned stop) {
    return vxio::comSetup(speed, bits, parity, stop);
}

VXIO_API int COM_Close(void) {
    return vxio::comClose();
}

VXIO_API int COM_IsOpen(void) {
    return vxio::comIsOpen() ? 1 : 0;
}

VXIO_API int TCP_Open(const char16_t* address, unsigned port) {
    return guarded(IO_ERR_SOCKET, [&] { return vxio::tcpOpen(address, port); });
}

VXIO_API int TCP_Close(void) {
    return vxio::tcpClose();
}

VXIO_API int TCP_IsOpen(void) {
    return vxio::tcpIsOpen() ? 1 : 0;
}

VXIO_API int MODBUS_Read03(unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
    vxio::Request request;
    request.function = vxio::Function::ReadHolding;
    request.unit = unit;
    request.reg = reg;
    request.count = count;
    request.data = data;
    request.size = data ? size : 0; // nowhere to put the registers: no byte count fits
    return vxio::runRequest(request);
}

VXIO_API int MODBUS_Write06(unsigned unit, unsigned reg, int* value) {
    if (!value)
        return IO_ERR_IO; // no value to send: no request is made
    vxio::Request request;
    request.function = vxio::Function::WriteSingle;
    request.unit = unit;
    request.reg = reg;
    request.value = *value;
    return vxio::runRequest(request);
}

} // extern "C"
