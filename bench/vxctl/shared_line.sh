#!/bin/sh
# Relays on one serial line: the simulator on a pseudo-terminal at an emulated 9600 or 19200 bit/s,
# answering several units, and vxctl reading them in blocks (--reads blocks) and entry by entry
# (--reads entries), in RTU and ASCII framing. For each: the measured time of one reading of one relay
# (readings back to back), the relays that fit the line at one reading a second (1 s / that time), and
# a check: that many relays (at least one) watched together once a second for SECONDS, with the good
# readings of the slowest of them (about SECONDS when none fell behind).
# Goal: block reads log at least 3 relays on a 9600 bit/s RTU line and 6 at 19200 bit/s.
#   bench/vxctl/shared_line.sh [SECONDS] [READINGS]   (defaults 10 and 6; run after scripts/build.sh)
set -eu
cd "$(dirname "$0")/../.."
RUN=${1:-10}
READINGS=${2:-6}
NEEDED="python3 timeout"
. bench/vxctl/bench_setup.sh
MAX_UNITS=16

now() { python3 -c 'import time; print(time.monotonic())'; }

# One simulator on a fresh pseudo-terminal answering units 1..MAX_UNITS; sets $line.
start_sim() { # FRAMING BAUD
    also=""
    u=2
    while [ $u -le $MAX_UNITS ]; do
        also="$also --also-unit $u"
        u=$((u + 1))
    done
    : >"$work/sim.out"
    # No control lines: the end of its input does not end it.
    # shellcheck disable=SC2086
    "$SIM" --serial "--$1" --baud "$2" $also </dev/null >"$work/sim.out" 2>&1 &
    sim=$!
    pids="$pids $sim"
    while ! grep -q '^listening serial' "$work/sim.out" 2>/dev/null; do sleep 0.05; done
    line=$(sed -n 's/^listening serial //p' "$work/sim.out")
}

# Seconds of `watch --count N` back to back: a connect plus N readings.
watch_time() { # FRAMING BAUD READS N
    t0=$(now)
    "$VXCTL" watch --csv --interval 0.1 --count "$4" --serial "$line" "--$1" --baud "$2" --reads "$3" \
        >/dev/null 2>"$work/watch.log" || { cat "$work/watch.log" >&2; exit 1; }
    t1=$(now)
    python3 -c "print($t1 - $t0)"
}

printf '| framing | bit/s | reads   | one reading | relays per line at 1 s | good readings of the slowest, %3d s |\n' "$RUN"
printf '|---------|-------|---------|-------------|------------------------|------------------------------------|\n'
for framing in rtu ascii; do
    for baud in 9600 19200; do
        start_sim $framing $baud
        for reads in blocks entries; do
            one=$(watch_time $framing $baud $reads 1)
            many=$(watch_time $framing $baud $reads $((READINGS + 1)))
            reading=$(python3 -c "print(($many - $one) / $READINGS)")
            fit=$(python3 -c "import math; print(min($MAX_UNITS, math.floor(1.0 / $reading)))")
            relays=$((fit > 0 ? fit : 1))
            # That many relays on the line, watched once a second: watch prints a relay's row when its
            # reading has ended, so the rows count the readings (a log row is written every period).
            args=""
            u=1
            while [ $u -le "$relays" ]; do
                args="$args --device r$u,serial=$line,unit=$u"
                u=$((u + 1))
            done
            # shellcheck disable=SC2086
            timeout -s INT "$RUN" "$VXCTL" watch --csv --interval 1 "--$framing" --baud "$baud" --reads "$reads" \
                $args >"$work/rows.csv" 2>"$work/watch.err" || true
            slowest=""
            u=1
            while [ $u -le "$relays" ]; do
                r=$(grep -c "^r$u,[^,]*,ok," "$work/rows.csv" || true)
                if [ -z "$slowest" ] || [ "$r" -lt "$slowest" ]; then slowest=$r; fi
                u=$((u + 1))
            done
            python3 -c "print('| %-7s | %5d | %-7s | %8.0f ms | %22d | %34d |' % \
                ('$framing', $baud, '$reads', 1000 * $reading, $fit, $slowest))"
        done
        kill "$sim"
        wait "$sim" 2>/dev/null || true
    done
done
