#pragma once
// Several devices from one command: each link runs in a worker process of its own, started from this
// program with the same options and that link's devices alone. The I/O library drives one link per
// process, so this is what keeps a silent relay or a dead gateway from holding up the others; it also
// gives each device its own broker connection, and so its own last will. The units of one serial line
// share a worker and take turns on the line; devices behind one TCP address get a connection each.
//
// This process forwards a stop signal to the workers, waits for them and returns the worst of their last
// exit codes. A worker that ends early (its device cannot be reached, it was killed) leaves the others
// running and, in a run without an end of its own, is started again after a back-off (supervisor_backoff.h),
// which is said on standard error with its label; one whose command line or setup cannot work is not.
// The workers end with it even when it is killed (parent-death signal).
#include "options.h"

#include <QStringList>
#include <vector>

// `arguments` as given after the program's name.
int runDevices(const CtlOptions& options, const QStringList& arguments);

// The devices of each worker, as indices into options.devices.
std::vector<std::vector<std::size_t>> workerGroups(const CtlOptions& options);

// The arguments of a worker: every option but the --device ones, then its devices and the worker flag.
QStringList workerArguments(const QStringList& arguments, const CtlOptions& options,
                            const std::vector<std::size_t>& devices);
