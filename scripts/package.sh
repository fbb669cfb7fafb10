#!/bin/sh
# Makes the Debian packages into ${OUT_DIR:-build-package} with debhelper (debian/), then checks them:
# lintian with no error and no unexplained warning, and all of them installed together into a clean
# Debian 12 root and used there (packaging/tests/install-check.sh). Ends with
# "package: N passed, N failed" and fails when a check does.
#   SKIP_CHECKS=1   only make the packages
# The clean root is bootstrapped once from the Debian mirror and kept in ${ROOT_CACHE:-/var/cache/vxpanel-package}.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh debhelper dpkg-dev fakeroot lintian debootstrap
OUT_DIR=$(realpath -m "${OUT_DIR:-build-package}")
mkdir -p "$OUT_DIR"
packaging/build-debs.sh "$OUT_DIR"
ls "$OUT_DIR"/*.deb
[ "${SKIP_CHECKS:-0}" = 1 ] && exit 0

passed=0
failed=0
run_check() {
  name=$1
  shift
  echo "== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL  $name"; fi
}
run_check lintian packaging/tests/lintian.sh "$OUT_DIR"/vxpanel_*.changes
run_check install packaging/tests/install-check.sh "$OUT_DIR"
echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
