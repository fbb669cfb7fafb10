#pragma once
// The commands of vxctl; each returns its exit code (exit_codes.h).
#include "options.h"

class CSettings;

int runInfo(const CtlOptions& options, CSettings& settings);
int runWatch(const CtlOptions& options, CSettings& settings);
int runParams(const CtlOptions& options, CSettings& settings);
int runLog(const CtlOptions& options, CSettings& settings);
