#pragma once
// The program: settings, language, one copy per settings folder, the start-up picture, the dashboard,
// and the settings saved at the end.
#include "shell/command_line.h"

class CVxPanelApp {
  public:
    // Runs the whole program; returns the process exit code.
    static int run(int argc, char** argv);
};
