#!/bin/sh
# Runs a validator and passes only when it succeeds without a word: its hints and warnings
# (which it does not count as failure) would otherwise go unseen.
out=$("$@" 2>&1)
rc=$?
case "$out" in
  "" | *"Validation was successful."*) [ "$rc" -eq 0 ] && exit 0 ;;
esac
printf '%s\n' "$out"
echo "validator said the above (exit code $rc): $*"
exit 1
