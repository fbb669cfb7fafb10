#!/bin/sh
# The reliability command: a short soak of the panel under random device faults, the crash-kill test of
# logging on the real clock, the shared-file check (a panel's logger and viewer, a second logger, readers
# and kill -9 on one day's file, 20 rounds), the sanitizer suites and a short run of every fuzz target. Prints one summary
# line per check with its figures and exits non-zero when any check failed.
#   scripts/reliability.sh
# Longer forms, one by one:
#   build-rel/tests/soak/vx_soak --seconds 1800 [--link tcp|rtu|ascii|all] [--seed N]
#   VX_KILL_PERIOD_MS=1000 VX_KILL_COUNT=100 build-rel/tests/reliability/vx_crash_kill_tests
#   VX_SHARED_ROUNDS=50 VX_SHARED_KILLS=4 build-rel/tests/reliability/vx_shared_file_tests
#   scripts/sanitize.sh [address|thread]
#   FUZZ_SECONDS=600 scripts/reliability.sh   (or one target: build-rel-fuzz/vx_fuzz_ini DIR fuzz/corpus/ini)
# Settings: SOAK_SECONDS (60), FUZZ_SECONDS per target (20), SHARED_ROUNDS (20), JOBS (all cores),
# SKIP_SANITIZERS=1, SKIP_FUZZ=1.
# Build folders: build-rel (soak, crash-kill), build-rel-asan, build-rel-tsan, build-rel-fuzz (clang).
set -u
cd "$(dirname "$0")/.." || exit 2
SOAK_SECONDS=${SOAK_SECONDS:-60}
SHARED_ROUNDS=${SHARED_ROUNDS:-20}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}
export JOBS
LOGS=$(mktemp -d /tmp/vx-reliability.XXXXXX)
export SANITIZE_LOGS="$LOGS"
export QT_QPA_PLATFORM=offscreen
status=0
started=$(date +%s)

fail() {
    status=1
    echo "$1"
}

# --- soak and crash-kill: an ordinary build --------------------------------------------------------
if cmake -S . -B build-rel -G Ninja >"$LOGS/rel-configure.log" 2>&1 &&
    cmake --build build-rel --parallel "$JOBS" --target vx_soak vx_crash_kill_tests vx_shared_file_tests vx_logging_victim vx_shared_panel vx742-sim \
        >"$LOGS/rel-build.log" 2>&1; then
    build-rel/tests/soak/vx_soak --seconds "$SOAK_SECONDS" >"$LOGS/soak.log" 2>&1
    rc=$?
    line=$(grep -E "^soak: (PASS|FAIL)" "$LOGS/soak.log" | tail -1)
    if [ $rc -eq 0 ]; then echo "$line"; else fail "${line:-soak: FAIL (exit $rc)} (log $LOGS/soak.log)"; fi

    VX_KILL_PERIOD_MS=1000 VX_KILL_COUNT=20 build-rel/tests/reliability/vx_crash_kill_tests >"$LOGS/crash-kill.log" 2>&1
    rc=$?
    line=$(grep -E "^crash-kill:" "$LOGS/crash-kill.log" | tail -1 | sed 's/^crash-kill: //')
    if [ $rc -eq 0 ]; then echo "crash-kill: PASS $line"; else fail "crash-kill: FAIL $line (log $LOGS/crash-kill.log)"; fi

    VX_SHARED_ROUNDS=$SHARED_ROUNDS build-rel/tests/reliability/vx_shared_file_tests >"$LOGS/shared-file.log" 2>&1
    rc=$?
    line=$(grep -E "^shared-file:" "$LOGS/shared-file.log" | tail -1 | sed 's/^shared-file: //')
    if [ $rc -eq 0 ]; then echo "shared-file: PASS $line"; else fail "shared-file: FAIL $line (log $LOGS/shared-file.log)"; fi
else
    fail "soak, crash-kill: FAIL build (log $LOGS/rel-build.log)"
fi

# --- sanitizers --------------------------------------------------------------------------------------
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
    scripts/sanitize.sh all || status=1
fi

# --- fuzzing -----------------------------------------------------------------------------------------
if [ "${SKIP_FUZZ:-0}" = 1 ]; then
    echo "reliability: $([ $status -eq 0 ] && echo PASS || echo FAIL) in $(($(date +%s) - started)) s (logs $LOGS)"
    exit $status
fi
FUZZ_TARGETS="vx_fuzz_ini:fuzz/corpus/ini vx_fuzz_settings:fuzz/corpus/settings vx_fuzz_param_file:fuzz/corpus/param_file
vx_fuzz_report_template:fuzz/corpus/report_template vx_fuzz_time_text:fuzz/corpus/time_text
vx_fuzz_database:fuzz/corpus/database vxio_fuzz_rtu:iolib/fuzz/corpus/rtu vxio_fuzz_ascii:iolib/fuzz/corpus/ascii
vxio_fuzz_tcp:iolib/fuzz/corpus/tcp"
names=$(for t in $FUZZ_TARGETS; do printf '%s ' "${t%%:*}"; done)
# shellcheck disable=SC2086
if CC=clang CXX=clang++ cmake -S fuzz -B build-rel-fuzz -G Ninja >"$LOGS/fuzz-configure.log" 2>&1 &&
    cmake --build build-rel-fuzz --parallel "$JOBS" --target $names >"$LOGS/fuzz-build.log" 2>&1; then
    for t in $FUZZ_TARGETS; do
        name=${t%%:*}
        seeds=${t#*:}
        bin=$(find build-rel-fuzz -name "$name" -type f -perm -u+x | head -1)
        work="$LOGS/fuzz-$name"
        mkdir -p "$work"
        "$bin" "$work" "$seeds" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$LOGS/$name-" >"$LOGS/$name.log" 2>&1
        rc=$?
        runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$LOGS/$name.log")
        seedCount=$(find "$seeds" -type f | wc -l)
        found=$(find "$work" -type f | wc -l)
        if [ $rc -eq 0 ]; then
            echo "fuzz $name: PASS $runs, $seedCount seeds, $found new inputs"
        else
            fail "fuzz $name: FAIL after ${runs:-?}: $(grep -m1 -E 'ERROR|property broken|runtime error' "$LOGS/$name.log") (input $(find "$LOGS" -maxdepth 1 -name "$name-*" | head -1), log $LOGS/$name.log)"
        fi
    done
else
    fail "fuzz: FAIL build (log $LOGS/fuzz-build.log)"
fi

echo "reliability: $([ $status -eq 0 ] && echo PASS || echo FAIL) in $(($(date +%s) - started)) s (logs $LOGS)"
exit $status
