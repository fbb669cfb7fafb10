#pragma once
// One running copy per settings folder: two copies on one settings file would overwrite each other's
// changes, while copies kept apart with --home (tests, several relays) may run side by side.
#include <QLockFile>
#include <QString>
#include <memory>

// The held lock, or nullptr when another running copy holds it. A lock left by a crashed copy is taken
// over.
std::unique_ptr<QLockFile> takeInstanceLock(const QString& homeFolder);
