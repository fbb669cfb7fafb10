# Sourced by the panel benches: starts the simulator on TCP loopback from $BUILD, makes a home folder
# $HOME_DIR with a settings.ini that connects to it at start, and kills both at exit ($PANEL too, once set).
# Lines given in $EXTRA_SETTINGS are added to the settings.
HOME_DIR=$(mktemp -d)
PANEL=
trap 'kill $PANEL $SIM 2>/dev/null || true; rm -rf "$HOME_DIR"' EXIT

mkfifo "$HOME_DIR/sim-in"
"$BUILD/tools/vx742-sim/vx742-sim" --tcp 0 <"$HOME_DIR/sim-in" >"$HOME_DIR/sim-out" &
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
${EXTRA_SETTINGS:-}
INI
