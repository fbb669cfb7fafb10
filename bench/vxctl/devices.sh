#!/bin/sh
# Several simulated relays over TCP from one `vxctl log --mqtt`: rows per second logged, messages per
# second published, and the slowest device's readings per second beside a single device's.
# Goal: adding devices on separate links lowers no device's rate by more than 10 %.
#   bench/vxctl/devices.sh [SECONDS] [PERIOD]   (defaults 30 and 1; run after scripts/build.sh)
set -eu
cd "$(dirname "$0")/../.."
RUN=${1:-30}
PERIOD=${2:-1}
BROKER=$(command -v mosquitto || echo /usr/sbin/mosquitto)
NEEDED="$BROKER mosquitto_sub sqlite3"
. bench/vxctl/bench_setup.sh

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$port" >"$work/broker.conf"
"$BROKER" -c "$work/broker.conf" 2>"$work/broker.log" &
pids="$pids $!"

# n simulators, their ports in $work/ports.n
start_sims() {
    : >"$work/ports.$1"
    i=0
    while [ $i -lt "$1" ]; do
        mkfifo "$work/ctl.$1.$i"
        sleep 100000 >"$work/ctl.$1.$i" &
        pids="$pids $!"
        "$SIM" --tcp 127.0.0.1:0 <"$work/ctl.$1.$i" >"$work/sim.$1.$i" &
        pids="$pids $!"
        while ! grep -q '^listening tcp' "$work/sim.$1.$i" 2>/dev/null; do sleep 0.05; done
        sed -n 's/^listening tcp .*:\([0-9]*\)$/\1/p' "$work/sim.$1.$i" >>"$work/ports.$1"
        i=$((i + 1))
    done
}

sleep 0.5
printf '| devices | rows/s | messages/s | slowest device readings/s | vs 1 device |\n'
printf '|---------|--------|------------|---------------------------|-------------|\n'
single=""
for n in 1 4 16; do
    start_sims $n
    args=""
    i=0
    for p in $(cat "$work/ports.$n"); do
        args="$args --device d$i,tcp=127.0.0.1:$p"
        i=$((i + 1))
    done
    mosquitto_sub -p "$port" -t 'vx742/+/state' -v >"$work/msgs.$n" &
    sub=$!
    sleep 0.5
    # shellcheck disable=SC2086
    "$VXCTL" log --period "$PERIOD" --seconds "$RUN" --folder "$work/db.$n" --mqtt "mqtt://127.0.0.1:$port" $args \
        2>"$work/vxctl.$n.log"
    sleep 0.5
    kill $sub
    rows=0
    slowest=""
    i=0
    while [ $i -lt $n ]; do
        r=$(sqlite3 "$work/db.$n/d$i/"*.mdb 'SELECT count(*) FROM VX742_table')
        rows=$((rows + r))
        m=$(grep -c "^vx742/d$i/state " "$work/msgs.$n" || true)
        if [ -z "$slowest" ] || [ "$m" -lt "$slowest" ]; then slowest=$m; fi
        i=$((i + 1))
    done
    msgs=$(wc -l <"$work/msgs.$n")
    [ -n "$single" ] || single=$slowest
    awk -v n=$n -v rows=$rows -v msgs=$msgs -v slow=$slowest -v one=$single -v t="$RUN" 'BEGIN {
        printf "| %7d | %6.1f | %10.1f | %25.2f | %10.0f%% |\n", n, rows / t, msgs / t, slow / t, 100 * slow / one
    }'
done
