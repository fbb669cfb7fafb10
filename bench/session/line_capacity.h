#pragma once
// What a serial line can carry for the acquisition loop's mix of requests: every RTU read exchange
// costs its request and response characters at 11 bits each, the device's turnaround and, on a line that
// keeps to the protocol, the 3.5 characters of silence that end each of its two frames.

// Registers per second over one full cycle of the class schedule (masks 4, 6, 7) with the given
// firmware, at `baud` bit/s and `turnaroundMs` per exchange, with or without the frame gaps.
double rtuRegistersPerSecond(unsigned firmware, int baud, double turnaroundMs, bool frameGaps);
