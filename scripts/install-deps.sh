#!/bin/sh
# Installs every build, test and run dependency that is missing (Debian 12, as root), and the packages
# named as arguments.
set -eu
PKGS="build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
libsqlite3-dev sqlite3 mdbtools-dev mdbtools libmodbus-dev mbpoll
libgtest-dev libgmock-dev libbenchmark-dev
clang clang-format libclang-rt-14-dev fonts-dejavu-core fonts-liberation2 xdg-utils
qt6-translations-l10n libmosquitto-dev mosquitto mosquitto-clients python3-jinja2
systemd
desktop-file-utils appstream $*"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
