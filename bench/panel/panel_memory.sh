#!/bin/sh
# Resident memory of the panel connected to the simulator over TCP loopback with logging every second,
# sampled once a minute. Each line gives the whole RSS and what it is made of (heap, other anonymous
# memory, file-backed pages), so a growth can be told apart from the page cache of the day file.
#   bench/panel/panel_memory.sh [build folder, default build] [minutes, default 120] [panel program]
set -eu
BUILD=${1:-build}
MINUTES=${2:-120}
PANEL_BIN=${3:-$BUILD/panel/shell/vxpanel}
EXTRA_SETTINGS="db_bEnable=True
db_dwTime=1" # day files in the home folder's Database
. "$(dirname "$0")/simulator_and_settings.sh"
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
