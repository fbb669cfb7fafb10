// The library's one serial port and one TCP connection: opening, closing and binding them to requests.
#ifndef VXIO_LINKS_H
#define VXIO_LINKS_H

namespace vxio {

int comOpen(const char16_t* name);
int comSetup(unsigned speed, unsigned bits, unsigned parity, unsigned stop);
int comClose();
bool comIsOpen();

int tcpOpen(const char16_t* address, unsigned port);
int tcpClose();
bool tcpIsOpen();

} // namespace vxio

#endif
