#!/bin/sh
# Fails when a tracked C or C++ file differs from what clang-format (.clang-format at the root) makes
# of it. `scripts/format-check.sh --fix` formats them instead.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  # shellcheck disable=SC2086
  clang-format -i $files
  exit 0
fi
# shellcheck disable=SC2086
if ! clang-format --dry-run --Werror $files; then
  echo "format-check: files above differ from clang-format's layout (scripts/format-check.sh --fix)" >&2
  exit 1
fi
echo "format-check: $(echo "$files" | wc -l) files as clang-format lays them out"
