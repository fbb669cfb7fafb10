#!/bin/sh
# Sanitizer runs: the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# threaded tests (vxio, session, logging, link recovery, crash-kill, vxctl block reads) and the GUI test
# programs (widgets, main window, viewer, parameter editor, report, settings window) under
# ThreadSanitizer, with scripts/tsan.supp for Qt's own uninstrumented internals.
#   scripts/sanitize.sh [address|thread|all]        (default all)
# Build folders: $ASAN_BUILD_DIR (build-rel-asan) and $TSAN_BUILD_DIR (build-rel-tsan); $JOBS sets the
# build and test parallelism (default: all cores). Prints one summary line per sanitizer; exits non-zero
# when a build or a test failed.
set -u
cd "$(dirname "$0")/.." || exit 2
WHICH=${1:-all}
JOBS=${JOBS:-$(nproc)}
ASAN_BUILD_DIR=${ASAN_BUILD_DIR:-build-rel-asan}
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build-rel-tsan}
LOGS=${SANITIZE_LOGS:-$(mktemp -d)}
# Small optimisation and line tables only: quick to build, readable reports.
FLAGS="-O1 -g1"
export QT_QPA_PLATFORM=offscreen
status=0

configure() { # folder sanitizer
    cmake -S . -B "$1" -G Ninja -DVX_SANITIZE="$2" -DVX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$FLAGS" >"$LOGS/$2-configure.log" 2>&1
}

now() { date +%s; }

if [ "$WHICH" = address ] || [ "$WHICH" = all ]; then
    start=$(now)
    if configure "$ASAN_BUILD_DIR" address && cmake --build "$ASAN_BUILD_DIR" --parallel "$JOBS" >"$LOGS/address-build.log" 2>&1; then
        built=$(now)
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir "$ASAN_BUILD_DIR" --parallel "$JOBS" --timeout 300 --output-on-failure \
            >"$LOGS/address-tests.log" 2>&1
        rc=$?
        summary=$(grep -E "tests passed, [0-9]+ tests failed out of" "$LOGS/address-tests.log" | tail -1)
        reports=$(grep -cE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$LOGS/address-tests.log")
        if [ $rc -eq 0 ]; then verdict=PASS; else verdict=FAIL status=1; fi
        echo "sanitize address+undefined: $verdict $summary; sanitizer reports $reports; build $((built - start)) s, tests $(($(now) - built)) s (log $LOGS/address-tests.log)"
    else
        status=1
        echo "sanitize address+undefined: FAIL build (log $LOGS/address-build.log)"
    fi
fi

if [ "$WHICH" = thread ] || [ "$WHICH" = all ]; then
    TARGETS="vxio_tests vx_session_tests vx_session_sim_tests vx_db_tests vx_logging_sim_tests vx_link_recovery_tests vx_crash_kill_tests vx_vxctl_block_tests"
    GUI_TARGETS="vx_chart_threads_tests vx_widgets_tests vx_mainwindow_tests vx_dashboard_e2e_tests vx_dbviewer_tests vx_dbui_tests vx_paramsui_tests vx_paramsui_sim_tests vx_report_tests vx_appui_tests"
    TARGETS="$TARGETS $GUI_TARGETS"
    SUPPRESSIONS="$PWD/scripts/tsan.supp"
    start=$(now)
    # shellcheck disable=SC2086
    if configure "$TSAN_BUILD_DIR" thread &&
        cmake --build "$TSAN_BUILD_DIR" --parallel "$JOBS" --target $TARGETS vx742-sim vx_logging_victim >"$LOGS/thread-build.log" 2>&1; then
        built=$(now)
        passed=0 failed=0 tests=0 reports=0
        for t in $TARGETS; do
            bin=$(find "$TSAN_BUILD_DIR" -name "$t" -type f -perm -u+x | head -1)
            log="$LOGS/thread-$t.log"
            # die_after_fork=0: Qt's QProcess starts its children with vfork, after which the sanitizer
            # takes the test process itself for the child of a multi-threaded fork and refuses its next
            # thread. The tests' children only exec, so nothing runs in the state the check guards.
            if TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$SUPPRESSIONS" \
                timeout 600 "$bin" >"$log" 2>&1; then
                passed=$((passed + 1))
            else
                failed=$((failed + 1))
                echo "  $t failed (log $log)"
            fi
            n=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran.*/\1/p' "$log" | tail -1)
            tests=$((tests + ${n:-0}))
            reports=$((reports + $(grep -c "WARNING: ThreadSanitizer" "$log")))
        done
        if [ $failed -eq 0 ]; then verdict=PASS; else verdict=FAIL status=1; fi
        echo "sanitize thread: $verdict $passed of $((passed + failed)) test programs, $tests tests; sanitizer reports $reports; build $((built - start)) s, tests $(($(now) - built)) s"
    else
        status=1
        echo "sanitize thread: FAIL build (log $LOGS/thread-build.log)"
    fi
fi
exit $status
