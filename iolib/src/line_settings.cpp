#include "line_settings.h"

namespace vxio {

namespace {

speed_t baudRate(unsigned index) {
    return index == 1 ? B19200 : B9600;
}

tcflag_t characterSize(unsigned index) {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    return index < 4 ? kSizes[index] : CS8;
}

tcflag_t parityFlags(unsigned index) {
    switch (index) {
    case 1:
        return PARENB | PARODD;
    case 2:
        return PARENB;
    default:
        return 0;
    }
}

// termios knows 1 or 2 stop bits; a UART set to 2 sends 1.5 with 5-bit characters, so 1.5 asks for 2.
tcflag_t stopFlags(unsigned index) {
    return index == 0 ? 0 : CSTOPB;
}

} // namespace

bool applyLineSettings(termios& tio, unsigned speed, unsigned bits, unsigned parity, unsigned stop) {
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY); // parity is still generated, just not checked
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | characterSize(bits) | parityFlags(parity) | stopFlags(stop);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::cfsetispeed(&tio, baudRate(speed)) == 0 && ::cfsetospeed(&tio, baudRate(speed)) == 0;
}

} // namespace vxio
