#!/usr/bin/env bash
# Makes a fresh minimal Debian system of RELEASE (debootstrap, from the
# Debian archive that this machine's apt sources name), clones this tree's
# HEAD into it and runs the README's commands there, as a new user would:
#
#   scripts/debian-chroot.sh RELEASE [COMMAND]
#
# COMMAND runs in the clone (default: `./run.sh --version`, which installs
# what the program needs with apt-get, builds it and starts it, then
# `scripts/build-matrix.sh plain debian`: a plain cmake build without the
# test packages, then every test, end to end too, of the build with
# Debian's flags; `./test.sh` runs everything). The system is made anew for every run and
# removed at the end; only the downloaded .deb files are kept, in
# .cache/debian-RELEASE/, and debootstrap and apt check each one against the
# archive's signed index before they use it. Needs root.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/deps.sh"

if [ $# -lt 1 ] || [[ "$1" == -* ]]; then
  echo "usage: $0 RELEASE [COMMAND]" >&2
  exit 2
fi
release=$1
command=${2:-"./run.sh --version && scripts/build-matrix.sh plain debian"}
[ "$(id -u)" -eq 0 ] || {
  echo "chroot: needs root" >&2
  exit 1
}

# The archive this machine installs its own release from: the first enabled
# "deb" source that has the host's codename among its suites.
host_archive() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  {
    [ ! -f /etc/apt/sources.list ] || cat /etc/apt/sources.list
    find /etc/apt/sources.list.d -maxdepth 1 -name '*.list' -exec cat {} + 2>/dev/null || true
  } | sed -E 's/\[[^]]*\]//' | awk -v want="$codename" '$1 == "deb" && $3 == want { print $2; exit }'
  find /etc/apt/sources.list.d -maxdepth 1 -name '*.sources' -exec awk -v want="$codename" '
    function take() {
      if (fields["types"] ~ /(^| )deb( |$)/ && fields["enabled"] != "no" && (" " fields["suites"] " ") ~ (" " want " ")) {
        split(fields["uris"], uris, " ")
        print uris[1]
      }
      delete fields
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { take(); next }
    /^[A-Za-z-]+:/ {
      name = tolower(substr($0, 1, index($0, ":") - 1))
      fields[name] = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", fields[name])
    }
    END { take() }' {} + 2>/dev/null
}
archive="$(host_archive | head -n 1)"
[ -n "$archive" ] || {
  echo "chroot: no Debian archive among the apt sources of this machine" >&2
  exit 1
}

wm_install_packages debootstrap git
# One folder of .deb files for debootstrap and for apt in the chroot, which
# drops what the archive no longer has at the end.
cache="$here/.cache/debian-$release"
mkdir -p "$cache/partial"
root="$(mktemp -d /var/tmp/wisselmax-"$release".XXXXXX)"
chmod 755 "$root"
log="$(mktemp)"

# What still runs in the chroot ends first (all of it started here), then
# every mount under the root goes before the root does; a mount that will
# not go leaves the root in place rather than risk deleting through it.
running_in_root() {
  local process
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" != "$root" ] || echo "${process#/proc/}"
  done
}
mounts_under_root() { awk -v root="$root" 'index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r; }
clean_up() {
  local signal mount
  for signal in TERM KILL; do
    [ -z "$(running_in_root)" ] || kill -"$signal" $(running_in_root) 2>/dev/null || true
    [ -z "$(running_in_root)" ] || sleep 1
  done
  for mount in $(mounts_under_root); do
    umount "$mount" 2>/dev/null || umount -l "$mount" || true
  done
  if [ -n "$(mounts_under_root)" ]; then
    echo "chroot: $root is still mounted; left in place" >&2
    return
  fi
  rm -rf --one-file-system "$root"
  rm -f "$log"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

started=$SECONDS
debootstrap --variant=minbase --cache-dir="$cache" "$release" "$root" "$archive" >"$log" 2>&1 || {
  tail -n 20 "$log" >&2
  exit 1
}
echo "chroot: Debian $release from $archive made in $((SECONDS - started)) s"

# What a running system has: /proc, the usual devices, terminals for the
# end-to-end tests, and no service started by a package.
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=0755,nosuid dev "$root/dev"
for device in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$device"
  mknod -m 0666 "$root/dev/$name" c "$major" "$minor"
done
mkdir -m 1777 "$root/dev/shm"
mkdir "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
for stream in stdin:0 stdout:1 stderr:2; do
  ln -s "/proc/self/fd/${stream#*:}" "$root/dev/${stream%:*}"
done
mount --bind "$cache" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# Run through sudo, root reads a tree that another user owns: one this very
# script came from, so trusted.
git -c safe.directory='*' clone --quiet --no-checkout --upload-pack="git -c safe.directory='*' upload-pack" \
  "$here" "$root/root/wisselmax"
git -C "$root/root/wisselmax" checkout --quiet --detach "$(git -c safe.directory='*' -C "$here" rev-parse HEAD)"

in_chroot() {
  env -i WM_CHROOT="$release" HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$root" /bin/bash -c "$1"
}
echo "chroot: $release: $command"
# In the background, so that a signal reaches the traps at once.
in_chroot "cd /root/wisselmax && $command" <&0 &
wait $!
in_chroot "apt-get autoclean -qq" >/dev/null
echo "chroot: $release: done in $((SECONDS - started)) s"
