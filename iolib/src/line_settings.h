// The serial line settings that the setup indexes stand for, as termios flags.
#ifndef VXIO_LINE_SETTINGS_H
#define VXIO_LINE_SETTINGS_H

#include <termios.h>

namespace vxio {

// Raw binary line without flow control, parity checking or translation; reads return at once with what
// has arrived. Indexes: speed 0 = 9600, 1 = 19200; bits 0..3 = 5..8; parity 0 none, 1 odd, 2 even;
// stop 0 = 1, 1 = 1.5, 2 = 2. Any other index picks 9600, 8 bits, no parity, 2 stop bits.
// Returns false if the speed cannot be set.
bool applyLineSettings(termios& tio, unsigned speed, unsigned bits, unsigned parity, unsigned stop);

} // namespace vxio

#endif
