#pragma once
// What vxctl returns to the shell; scripts and service managers tell the failures apart by these.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDevice = 1;         // the link, the device, a file or the database failed
inline constexpr int kExitFile = kExitDevice; // a settings or parameter file cannot be used
inline constexpr int kExitUsage = 2;          // the command line cannot be understood
inline constexpr int kExitRefused = 3; // a parameter file holds values outside their ranges: nothing written
// Between a worker of a multi-device run and the process that started it only: the worker's setup (its
// folder, its broker settings, a password file) cannot work until someone changes it, so it is not
// started again. The run itself then ends with kExitFile.
inline constexpr int kExitWorkerSetup = 4;
// The exit code for a setup that cannot work: the worker's own, or kExitFile.
inline constexpr int setupFailure(bool asPart) {
    return asPart ? kExitWorkerSetup : kExitFile;
}
