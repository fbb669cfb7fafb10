#pragma once
// What vxctl returns to the shell; scripts and service managers tell the failures apart by these.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDevice = 1;         // the link, the device, a file or the database failed
inline constexpr int kExitFile = kExitDevice; // a settings or parameter file cannot be used
inline constexpr int kExitUsage = 2;          // the command line cannot be understood
inline constexpr int kExitRefused = 3; // a parameter file holds values outside their ranges: nothing written
