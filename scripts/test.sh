#!/bin/sh
# Installs what is missing, builds and runs every test: the test suite, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer and the threaded tests under ThreadSanitizer.
# SKIP_SANITIZERS=1 runs the plain suite only (a quick check while developing).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/format-check.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)" --timeout 600
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  scripts/sanitize.sh all
fi
