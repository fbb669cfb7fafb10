#!/bin/sh
# Installs what is missing, builds, starts the bundled simulator on the loopback address and the
# panel connected to it. Extra arguments go to the panel (e.g. --no-splash, --quit-after 10).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
PORT=${VX_DEMO_PORT:-1502}
HOME_DIR=${VX_DEMO_HOME:-$BUILD_DIR/demo-home}
mkdir -p "$HOME_DIR"
# A demo settings file that points the panel at the simulator; kept between runs once it exists.
if [ ! -f "$HOME_DIR/settings.ini" ]; then
  cat > "$HOME_DIR/settings.ini" <<INI
[SETTINGS]
tcp_adr=127.0.0.1
tcp_port=$PORT
com_name=Modbus TCP
win_language=${VX_DEMO_LANGUAGE:-1}
db_bEnable=True
INI
fi
"$BUILD_DIR/tools/vx742-sim/vx742-sim" --tcp "127.0.0.1:$PORT" --scenario >"$HOME_DIR/simulator.log" 2>&1 &
SIM=$!
trap 'kill $SIM 2>/dev/null || true' EXIT INT TERM
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running offscreen for 20 s and saving a screenshot to $HOME_DIR/screenshot.png" >&2
  export QT_QPA_PLATFORM=offscreen
  set -- --no-splash --screenshot "$HOME_DIR/screenshot.png" --settle 20 "$@"
fi
"$BUILD_DIR/panel/shell/vxpanel" --home "$HOME_DIR" --connect "$@"
