# Sourced by the vxctl benches after `cd` to the project: the programs of $BUILD_DIR (default build), a
# check that they and the tools in $NEEDED (names or paths) are there, and a work folder whose processes (their
# pids added to $pids) are killed and which is removed at exit.
BUILD_DIR=${BUILD_DIR:-build}
VXCTL=$PWD/$BUILD_DIR/tools/vxctl/vxctl
SIM=$PWD/$BUILD_DIR/tools/vx742-sim/vx742-sim
for tool in "$VXCTL" "$SIM" $NEEDED; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool: scripts/build.sh and scripts/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
