#!/bin/sh
# Installs every package of a build (OUT_DIR) together into a clean Debian 12 root and uses them there
# as an administrator and a developer would; one line per check, then "install: N passed, N failed".
set -eu
cd "$(dirname "$0")/../.."
OUT_DIR=$(realpath "$1")
version=$(dpkg-parsechangelog -S Version)
root="$OUT_DIR/root"
logs="$OUT_DIR/install-logs"
cache=${ROOT_CACHE:-/var/cache/vxpanel-package}
sim_pid=""

unmount_all() {
  for m in "$root/var/cache/apt/archives" "$root/dev/pts" "$root/proc"; do
    mountpoint -q "$m" 2>/dev/null && umount "$m"
  done
  return 0
}
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  unmount_all
}
trap cleanup EXIT
trap 'exit 1' INT TERM

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

unmount_all
# Never delete through a mount that a killed run left behind.
if grep -q " $root/" /proc/mounts; then
  echo "still mounted under $root:"
  grep " $root/" /proc/mounts
  exit 1
fi
rm -rf "$root" "$logs"
mkdir -p "$logs" "$cache/apt-archives/partial"
packaging/tests/clean-root.sh "$root"
mount -t proc proc "$root/proc"
mount --bind /dev/pts "$root/dev/pts"
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"

# Every package of the build, the debug symbols too, in one transaction: they must install beside
# each other.
mkdir -p "$root/tmp/debs"
set --
for f in "$OUT_DIR"/*.deb; do
  [ -e "$f" ] || continue
  cp "$f" "$root/tmp/debs/"
  set -- "$@" "/tmp/debs/${f##*/}"
done
[ $# -gt 0 ] || { echo "no packages in $OUT_DIR"; exit 1; }
cp packaging/tests/vxio_hello.c "$root/tmp/"
echo "installing $# packages into a clean Debian 12 root ($root)"
if ! { in_root apt-get update -qq &&
       in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
         "$@" gcc libc6-dev pkg-config; } >"$logs/apt-install.log" 2>&1; then
  tail -n 30 "$logs/apt-install.log"
  echo "install: 0 passed, 1 failed"
  exit 1
fi

passed=0
failed=0
check() {
  name=$1
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    echo "ok    $name"
    passed=$((passed + 1))
  else
    echo "FAIL  $name"
    sed 's/^/      /' "$logs/$name.log"
    failed=$((failed + 1))
  fi
}

# Which package brings what: the split that lets a server take the tools and a developer the
# library without the panel.
files_in_their_packages() {
  status=0
  while read -r package path; do
    owner=$(in_root dpkg-query -S "$path" </dev/null 2>/dev/null | cut -d: -f1)
    if [ "$owner" = "$package" ] && [ -e "$root$path" ]; then
      echo "$path: $owner"
    else
      echo "$path: expected in $package, found in '${owner:-nothing}'"
      status=1
    fi
  done <<LIST
libvxio1 /usr/lib/x86_64-linux-gnu/libvxio.so.1
libvxio-dev /usr/lib/x86_64-linux-gnu/libvxio.so
libvxio-dev /usr/include/vxio.h
libvxio-dev /usr/lib/x86_64-linux-gnu/pkgconfig/vxio.pc
vxpanel /usr/bin/vxpanel
vxpanel /usr/libexec/vxpanel/vxpanel-jet-reader
vxpanel /usr/share/man/man1/vxpanel.1.gz
vxpanel /usr/share/applications/vxpanel.desktop
vxpanel /usr/share/metainfo/org.example.vxpanel.metainfo.xml
vxpanel /usr/share/icons/hicolor/scalable/apps/vxpanel.svg
vxpanel /usr/share/vxpanel/help/vx742eng.html
vxpanel /usr/share/vxpanel/help/vx742rus.html
vxpanel-tools /usr/bin/vxctl
vxpanel-tools /usr/bin/vx742-sim
vxpanel-tools /usr/share/man/man1/vxctl.1.gz
vxpanel-tools /usr/share/man/man1/vx742-sim.1.gz
vxpanel-tools /usr/share/doc/vxpanel-tools/examples/vxctl-log.service
LIST
  return $status
}

# The library's trigger has run: the dynamic linker finds it without a maintainer script.
library_in_linker_cache() { in_root ldconfig -p | grep 'libvxio\.so\.1 '; }

# The installed panel reports its version and, connected to the simulator, draws its main window
# (platform plugin, SVG pictures, fonts: all from the packages' dependencies).
panel_runs() {
  out=$(in_root env QT_QPA_PLATFORM=offscreen vxpanel --version) || return 1
  echo "$out"
  echo "$out" | grep -q "^vxpanel ${version%.*}" || return 1
  mkdir -p "$root/tmp/panel-home"
  printf '[SETTINGS]\r\ncom_name=Modbus TCP\r\ntcp_adr=127.0.0.1\r\ntcp_port=%s\r\nwin_language=1\r\n' \
    "$sim_port" >"$root/tmp/panel-home/settings.ini"
  in_root env QT_QPA_PLATFORM=offscreen vxpanel --home /tmp/panel-home --no-splash --connect \
    --screenshot /tmp/panel.png --settle 2 || return 1
  cp "$root/tmp/panel.png" "$logs/panel.png"
  [ "$(head -c 4 "$logs/panel.png" | tail -c 3)" = PNG ] && echo "main window drawn into $logs/panel.png"
}

start_simulator() {
  chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin vx742-sim --tcp 127.0.0.1:0 \
    </dev/null >"$logs/simulator.out" 2>&1 &
  sim_pid=$!
  deadline=$(($(date +%s) + 60))
  while ! grep -q '^listening tcp' "$logs/simulator.out"; do
    if ! kill -0 "$sim_pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
      cat "$logs/simulator.out"
      return 1
    fi
    sleep 0.2
  done
  sim_port=$(sed -n 's/^listening tcp [0-9.]*:\([0-9]*\)$/\1/p' "$logs/simulator.out")
  echo "simulator on port $sim_port"
}

vxctl_identifies_simulator() {
  out=$(in_root vxctl info --tcp "127.0.0.1:$sim_port" --timeout 5000) || { echo "$out"; return 1; }
  echo "$out"
  echo "$out" | grep -q '^device type: '
}

program_builds_with_pkg_config() {
  in_root sh -ec 'gcc -Wall -Werror -o /tmp/vxio_hello /tmp/vxio_hello.c $(pkg-config --cflags --libs vxio)
                  /tmp/vxio_hello "$1"' sh "$sim_port"
}

purge_leaves_no_library() {
  in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq \
    libvxio1 libvxio-dev vxpanel vxpanel-tools || return 1
  if in_root ldconfig -p | grep 'libvxio'; then return 1; fi
  ! ls "$root"/usr/lib/x86_64-linux-gnu/libvxio* 2>/dev/null
}

# Alone, with nothing else installed in the same run, the library installs on the C and C++ runtime
# and its own trigger puts it into the linker cache.
library_installs_alone() {
  # Start from a linker cache without the library, whatever the purge left.
  in_root ldconfig
  if in_root ldconfig -p | grep 'libvxio'; then return 1; fi
  in_root sh -c 'dpkg -i /tmp/debs/libvxio1_*.deb' || return 1
  in_root dpkg-query -W -f='${Depends}\n' libvxio1
  in_root ldconfig -p | grep 'libvxio\.so\.1 '
}

check files_in_their_packages files_in_their_packages
check library_in_linker_cache library_in_linker_cache
check simulator_starts start_simulator
check vxctl_info vxctl_identifies_simulator
check pkg_config_program program_builds_with_pkg_config
check panel_runs panel_runs
kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
sim_pid=""
check purge purge_leaves_no_library
check library_alone library_installs_alone
echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
