#pragma once
// What a serial line can carry for the acquisition loop's mix of requests: every RTU read exchange
// costs its request and response characters at 11 bits each plus the device's turnaround.

// Registers per second over one full cycle of the class schedule (masks 4, 6, 7) with the given
// firmware, at `baud` bit/s and `turnaroundMs` per exchange.
double rtuRegistersPerSecond(unsigned firmware, int baud, double turnaroundMs);
