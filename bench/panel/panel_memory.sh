#!/bin/sh
# Resident memory of the panel connected to the simulator over TCP loopback with logging every second,
# sampled once a minute. Each line gives the whole RSS and what it is made of (heap, other anonymous
# memory, file-backed pages), so a growth can be told apart from the page cache of the day file.
#   bench/panel/panel_memory.sh [build folder, default build] [minutes, default 120] [panel program]
set -eu
BUILD=${1:-build}
MINUTES=${2:-120}
PANEL_BIN=${3:-$BUILD/panel/shell/vxpanel}
[ -x "$PANEL_BIN" ] || PANEL_BIN=$BUILD/panel/app/shell/vxpanel
SIM_BIN=$BUILD/tools/vx742-sim/vx742-sim
HOME_DIR=$(mktemp -d)
trap 'kill $PANEL $SIM 2>/dev/null || true; rm -rf "$HOME_DIR"' EXIT

mkfifo "$HOME_DIR/sim-in"
"$SIM_BIN" --tcp 0 <"$HOME_DIR/sim-in" >"$HOME_DIR/sim-out" &
SIM=$!
exec 3>"$HOME_DIR/sim-in" # keeps the simulator's stdin open
while ! grep -q listening "$HOME_DIR/sim-out"; do sleep 0.1; done
PORT=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$HOME_DIR/sim-out" | head -n 1)

cat >"$HOME_DIR/settings.ini" <<INI
[SETTINGS]
com_name=Modbus TCP
tcp_adr=127.0.0.1
tcp_port=$PORT
win_autoconn=1
win_fullscreen=0
win_language=1
db_bEnable=True
db_dwTime=1
db_new_path=$HOME_DIR/Database
INI
QT_QPA_PLATFORM=offscreen "$PANEL_BIN" --home "$HOME_DIR" >"$HOME_DIR/panel-out" 2>&1 &
PANEL=$!

# kB of one smaps_rollup field
field() { awk -v f="$1:" '$1 == f {print $2}' "/proc/$PANEL/smaps_rollup"; }
heap() { awk '/\[heap\]/ {h = 1; next} /^[0-9a-f]+-/ {h = 0} h && $1 == "Rss:" {s += $2} END {print s + 0}' "/proc/$PANEL/smaps"; }

echo "minute rss_kB heap_kB anon_kB file_kB day_files_kB"
minute=0
while [ "$minute" -le "$MINUTES" ]; do
    [ -d "/proc/$PANEL" ] || { echo "panel exited"; cat "$HOME_DIR/panel-out"; exit 1; }
    files=$(du -sk "$HOME_DIR/Database" 2>/dev/null | cut -f1)
    printf '%d %d %d %d %d %s\n' "$minute" "$(field Rss)" "$(heap)" "$(field Anonymous)" \
        "$(( $(field Rss) - $(field Anonymous) ))" "${files:-0}"
    minute=$((minute + 1))
    [ "$minute" -le "$MINUTES" ] && sleep 60
done
