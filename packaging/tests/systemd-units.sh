#!/bin/sh
# Checks the example systemd units as an administrator would use them: `systemd-analyze verify` passes
# and `systemd-analyze security` rates each at most MAX_EXPOSURE, both as shipped (DynamicUser) and run
# as a fixed user (User=/Group=, as the README describes). The units name /usr/bin/vxctl, which verify
# wants to find: the copies checked here name the vxctl that was built (VXCTL, first argument).
# Exit 77 (skipped) where systemd-analyze or its offline review is missing.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
vxctl=$(realpath "$1")
max_exposure=${MAX_EXPOSURE:-3.5}

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "systemd-analyze missing (Debian package systemd): skipped"
  exit 77
fi
if ! systemd-analyze security --help 2>/dev/null | grep -q -- '--offline'; then
  echo "systemd-analyze has no --offline review: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# --threshold counts in tenths.
threshold=$(awk -v x="$max_exposure" 'BEGIN { printf "%d", x * 10 + 0.5 }')
passed=0
failed=0
check() { # NAME FILE
  if ! out=$(systemd-analyze verify "$2" 2>&1) || [ -n "$out" ]; then
    echo "FAIL $1: systemd-analyze verify: $out"
    failed=$((failed + 1))
    return
  fi
  review=$(systemd-analyze security --offline=yes --threshold="$threshold" "$2" 2>&1) && ok=1 || ok=0
  level=$(printf '%s\n' "$review" | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  if [ "$ok" = 1 ] && [ -n "$level" ]; then
    echo "ok   $1: exposure $level (at most $max_exposure)"
    passed=$((passed + 1))
  else
    printf '%s\n' "$review" | grep '✗' || true
    echo "FAIL $1: exposure ${level:-unknown}, more than $max_exposure"
    failed=$((failed + 1))
  fi
}

for unit in "$here"/*.service; do
  name=$(basename "$unit")
  sed "s#/usr/bin/vxctl#$vxctl#" "$unit" >"$work/$name"
  check "$name" "$work/$name"
  mkdir -p "$work/fixed"
  sed -e "s#/usr/bin/vxctl#$vxctl#" -e 's/^DynamicUser=yes$/User=vxctl\nGroup=vxctl/' "$unit" >"$work/fixed/$name"
  grep -q '^User=vxctl$' "$work/fixed/$name" || {
    echo "FAIL $name: no DynamicUser=yes line to turn into a fixed user"
    failed=$((failed + 1))
  }
  check "$name as User=vxctl" "$work/fixed/$name"
done
echo "systemd units: $passed passed, $failed failed"
[ "$failed" = 0 ]
