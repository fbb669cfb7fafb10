#!/bin/sh
# Builds the Debian packages with debhelper from a copy of the work tree (tracked and new files, no
# build folders), so that the tree stays clean and the packages land in OUT_DIR, not beside it.
# Without the test suite: scripts/test.sh runs it.
set -eu
cd "$(dirname "$0")/.."
OUT_DIR=$1
version=$(dpkg-parsechangelog -S Version)
src="$OUT_DIR/vxpanel-$version"
rm -rf "$src" "$OUT_DIR"/*.deb "$OUT_DIR"/*.changes "$OUT_DIR"/*.buildinfo
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - -C "$src"
jobs=$(nproc)
export DEB_BUILD_OPTIONS="nocheck parallel=$jobs ${DEB_BUILD_OPTIONS:-}"
(cd "$src" && dpkg-buildpackage -us -uc -b -Pnocheck) >"$OUT_DIR/build.log" 2>&1 || {
  tail -n 40 "$OUT_DIR/build.log"
  echo "dpkg-buildpackage failed; the whole log is $OUT_DIR/build.log"
  exit 1
}
rm -rf "$src"
