#!/bin/sh
# CPU that `vxctl watch --interval 1` costs itself and the device over TCP loopback, measured from
# /proc over a fixed run, beside `vxctl info`'s wall time. Goal: under 2 % of one core each.
#   bench/vxctl/watch_cpu.sh [SECONDS]     (default 60; run from the source tree after scripts/build.sh)
set -eu
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_RUN=${1:-60}
VXCTL=$BUILD_DIR/tools/vxctl/vxctl
SIM=$BUILD_DIR/tools/vx742-sim/vx742-sim
[ -x "$VXCTL" ] && [ -x "$SIM" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $sim_pid 2>/dev/null || true; rm -rf "$work"' EXIT
# The simulator's stdin stays open (its control channel) while it runs.
mkfifo "$work/control"
sleep 100000 >"$work/control" &
holder=$!
"$SIM" --tcp 127.0.0.1:0 <"$work/control" >"$work/sim.out" &
sim_pid=$!
trap 'kill $sim_pid $holder 2>/dev/null || true; rm -rf "$work"' EXIT
while ! grep -q '^listening tcp' "$work/sim.out" 2>/dev/null; do sleep 0.05; done
port=$(sed -n 's/^listening tcp .*:\([0-9]*\)$/\1/p' "$work/sim.out")

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

info_start=$(date +%s.%N)
"$VXCTL" info --tcp "127.0.0.1:$port" >/dev/null
info_end=$(date +%s.%N)

# The simulator's own model costs CPU without any master: measured first, for comparison.
idle_before=$(cpu $sim_pid)
idle_start=$(date +%s.%N)
sleep 10
idle_after=$(cpu $sim_pid)
idle_end=$(date +%s.%N)

sim_before=$(cpu $sim_pid)
start=$(date +%s.%N)
"$VXCTL" watch --csv --interval 1 --tcp "127.0.0.1:$port" >"$work/rows" &
watch_pid=$!
sleep "$SECONDS_RUN"
watch_cpu=$(cpu $watch_pid) # whole life of the process, start-up included
sim_after=$(cpu $sim_pid)
end=$(date +%s.%N)
kill -TERM $watch_pid
wait $watch_pid || true
rows=$(($(wc -l <"$work/rows") - 1))

awk -v wc="$watch_cpu" -v s0="$sim_before" -v s1="$sim_after" -v t0="$start" -v t1="$end" -v hz="$ticks" \
    -v rows="$rows" -v i0="$info_start" -v i1="$info_end" \
    -v q0="$idle_before" -v q1="$idle_after" -v qt0="$idle_start" -v qt1="$idle_end" 'BEGIN {
    wall = t1 - t0
    v = 100 * wc / hz / wall; d = 100 * (s1 - s0) / hz / wall
    printf "vxctl watch --interval 1, TCP loopback, %.1f s wall, %d rows\n", wall, rows
    printf "| process   | CPU s | %% of a core | goal   |\n|-----------|-------|-------------|--------|\n"
    printf "| vxctl     | %5.2f | %11.2f | < 2 %%  |\n", wc / hz, v
    printf "| simulator | %5.2f | %11.2f | < 2 %%  |\n", (s1 - s0) / hz, d
    printf "| simulator without a master (10 s) | %.2f %% of a core |\n", 100 * (q1 - q0) / hz / (qt1 - qt0)
    printf "vxctl info: %.3f s wall\n", i1 - i0
    verdict = (v < 2 && d < 2) ? "PASS" : "FAIL"
    printf "verdict: %s\n", verdict
    exit verdict == "PASS" ? 0 : 1
}'
