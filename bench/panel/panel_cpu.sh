#!/bin/sh
# CPU of the panel connected to the simulator over TCP loopback, against the requests it makes: the
# acquisition loop reads without pause, so the process's CPU should be its requests' cost (and the
# dashboard refresh), not waiting. Requests are counted from the connection's sent data segments (one
# per request with no-delay on).
#   bench/panel/panel_cpu.sh [build folder, default build] [seconds, default 10]
set -eu
BUILD=${1:-build}
SECONDS_MEASURED=${2:-10}
. "$(dirname "$0")/simulator_and_settings.sh"
QT_QPA_PLATFORM=offscreen "$BUILD/panel/shell/vxpanel" --home "$HOME_DIR" >/dev/null 2>&1 &
PANEL=$!

segments() { # data segments the panel has sent to the simulator
    ss -tinH state established "dst 127.0.0.1:$PORT" | tr ' ' '\n' | sed -n 's/^data_segs_out:\([0-9]*\)/\1/p' |
        head -n 1
}
ticks() { # utime + stime of a /proc stat file, in clock ticks
    sed 's/.*) //' "$1" | awk '{print $12 + $13}'
}
until [ -n "$(segments)" ]; do sleep 0.5; done
sleep 2 # past the connect and the first passes

HZ=$(getconf CLK_TCK)
s0=$(segments)
p0=$(ticks /proc/$PANEL/stat)
for t in /proc/$PANEL/task/*; do echo "$(basename "$t") $(cat "$t/comm") $(ticks "$t/stat")"; done >"$HOME_DIR/t0"
sim0=$(ticks /proc/$SIM/stat)
sleep "$SECONDS_MEASURED"
s1=$(segments)
p1=$(ticks /proc/$PANEL/stat)
for t in /proc/$PANEL/task/*; do echo "$(basename "$t") $(cat "$t/comm") $(ticks "$t/stat")"; done >"$HOME_DIR/t1"
sim1=$(ticks /proc/$SIM/stat)

awk -v s0="$s0" -v s1="$s1" -v p0="$p0" -v p1="$p1" -v q0="$sim0" -v q1="$sim1" -v hz="$HZ" \
    -v secs="$SECONDS_MEASURED" 'BEGIN {
    req = s1 - s0; cpu = (p1 - p0) / hz; sim = (q1 - q0) / hz
    printf "panel over TCP for %d s: %d requests (%.0f/s); panel CPU %.2f s (%.0f %% of a core), %.1f us per request; simulator CPU %.0f %% of a core\n",
        secs, req, req / secs, cpu, 100 * cpu / secs, req ? 1e6 * cpu / req : 0, 100 * sim / secs
}'
echo "panel threads, % of a core over the same time:"
join "$HOME_DIR/t0" "$HOME_DIR/t1" | awk -v hz="$HZ" -v secs="$SECONDS_MEASURED" '
    { pct = 100 * ($5 - $3) / hz / secs; if (pct >= 0.5) printf "  %-16s %5.1f %%\n", $2, pct }'
echo "load average: $(cat /proc/loadavg)"
