#!/bin/sh
# Lays a clean Debian 12 root (debootstrap, minimal variant, from the Debian mirror apt already uses)
# into the empty folder ROOT. The first run keeps the bootstrapped root as a tarball in ROOT_CACHE,
# later runs unpack that.
set -eu
root=$1
cache=${ROOT_CACHE:-/var/cache/vxpanel-package}
tarball="$cache/bookworm-minbase.tar"
mirror=${MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' \
  'Identifier: Packages' 'Codename: bookworm' 'Component: main' | head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian/}
mkdir -p "$cache" "$root"
if [ ! -s "$tarball" ]; then
  fresh="$cache/bootstrap.$$"
  rm -rf "$fresh"
  echo "bootstrapping a Debian 12 root from $mirror (once; kept in $tarball)"
  debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log"
    exit 1
  }
  tar -C "$fresh" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$fresh"
fi
tar -C "$root" -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
