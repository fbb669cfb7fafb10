#!/bin/sh
# Configures and builds into ${BUILD_DIR:-build}.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# In CI a warning in the project's own code fails the build.
WERROR=OFF
[ -n "${CI:-}" ] && WERROR=ON
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DVX_WERROR=$WERROR "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel
