#pragma once
// The program's help: one HTML page per language, opened with the desktop's default viewer.
#include <QString>

// vx742rus.html (language 0) or vx742eng.html (1) beside the program; when that file is missing but
// an installed copy exists under ../share/vxpanel/help, that one.
QString helpFilePath(unsigned language);

// The help command: opens the page of the current language. A missing page shows whatever the
// desktop shows for it; the program itself says nothing.
void openHelp();
