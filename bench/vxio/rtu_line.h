// Line time of RTU read exchanges (function 03): what a serial line can carry at most, for the benchmarks
// to set their figures beside.
#pragma once

namespace vxbench {

constexpr double kBitsPerCharacter = 11.0;  // start, 8 data, parity or a second stop, stop
constexpr double kFrameGapCharacters = 3.5; // the silence that ends an RTU frame
constexpr unsigned kReadRequestChars = 8;   // unit, function, register, count, CRC

// Unit, function, byte count, the registers, CRC.
constexpr unsigned readResponseChars(unsigned registers) {
    return 5 + 2 * registers;
}

// Seconds one read of `registers` takes on the line at `baud`: its request and response characters and
// the device's turnaround, and with `frameGaps` the 3.5 characters of silence after each of the two
// frames. A device cannot tell that a request has ended before that silence, and the next request may
// not start before it, so a line that keeps to the protocol carries no more than the figure with gaps;
// the figure without them is what the characters alone take (a pseudo-terminal with the simulator's
// line emulation, where both ends know a frame's length, comes close to it).
constexpr double rtuReadSeconds(unsigned registers, int baud, double turnaroundMs, bool frameGaps) {
    const double characters =
        kReadRequestChars + readResponseChars(registers) + (frameGaps ? 2 * kFrameGapCharacters : 0.0);
    return characters * kBitsPerCharacter / baud + turnaroundMs / 1000.0;
}

} // namespace vxbench
