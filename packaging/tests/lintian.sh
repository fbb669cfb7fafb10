#!/bin/sh
# Lintian on every package of a build (its .changes file): passes with no error and no warning.
# A warning that is kept belongs in debian/<package>.lintian-overrides, each override under a
# comment line that gives the reason.
set -eu
cd "$(dirname "$0")/../.."
changes=$1
status=0
for f in debian/*.lintian-overrides; do
  [ -e "$f" ] || continue
  # Every override line must follow a comment (its reason) or another override under that comment.
  awk -v file="$f" '
    /^#/ { reason = 1; next }
    /^[[:space:]]*$/ { reason = 0; next }
    !reason { printf "%s:%d: override without a reason comment: %s\n", file, NR, $0; bad = 1 }
    END { exit bad }' "$f" || status=1
done
lintian --fail-on error,warning --display-info --show-overrides --tag-display-limit 0 "$changes" || status=1
exit $status
