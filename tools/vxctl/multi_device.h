#pragma once
// Several devices from one command: each device runs in a worker process of its own, started from this
// program with the same options and that device alone. The I/O library drives one link per process,
// so this is what keeps a silent relay or a dead gateway from holding up the others; it also gives each
// device its own broker connection, and so its own last will.
//
// This process forwards a stop signal to the workers, waits for them and returns the worst of their
// exit codes. A worker that ends early (its device cannot be reached) leaves the others running. The
// workers end with it even when it is killed (parent-death signal).
#include "options.h"

#include <QStringList>

// `arguments` as given after the program's name.
int runDevices(const CtlOptions& options, const QStringList& arguments);

// The arguments of the worker for device `index`: every option but the --device ones, then that
// device and the worker flag.
QStringList workerArguments(const QStringList& arguments, const CtlOptions& options, std::size_t index);
