#!/bin/sh
# Builds the Debian packages with debhelper from a copy of the work tree (tracked and new files, no
# build folders), so that the tree stays clean and the packages land in OUT_DIR, not beside it.
# The test suite runs inside the build only with WITH_TESTS=1 (scripts/test.sh runs it otherwise).
set -eu
cd "$(dirname "$0")/.."
OUT_DIR=$1
version=$(dpkg-parsechangelog -S Version)
src="$OUT_DIR/vxpanel-$version"
rm -rf "$src" "$OUT_DIR"/*.deb "$OUT_DIR"/*.changes "$OUT_DIR"/*.buildinfo
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C "$src"
if [ "${WITH_TESTS:-0}" = 1 ]; then
  profile=""
else
  profile="-Pnocheck"
  export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
fi
jobs=$(nproc)
export DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}"
(cd "$src" && dpkg-buildpackage -us -uc -b $profile) >"$OUT_DIR/build.log" 2>&1 || {
  tail -n 40 "$OUT_DIR/build.log"
  echo "dpkg-buildpackage failed; the whole log is $OUT_DIR/build.log"
  exit 1
}
rm -rf "$src"
