# Installs the Debian packages the build and the tests need, when missing:
# the program needs only WM_BUILD_PACKAGES, the tests and checks the rest.
# Sourced by run.sh and test.sh.
wm_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    wm_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  wm_as_root apt-get update -qq
  # Through env: sudo would drop a variable set before it.
  wm_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

wm_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Whether apt knows a package, reading the archive's lists anew if not.
wm_apt_knows() {
  apt-cache show "$1" >/dev/null 2>&1 && return 0
  wm_as_root apt-get update -qq
  apt-cache show "$1" >/dev/null 2>&1
}

wm_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

WM_BUILD_PACKAGES=(cmake make g++ libncurses-dev ncurses-base ncurses-term)
WM_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev fiu-utils dpkg-dev file groff-base xfsprogs lintian)
# The file systems the disk tests make images of and mount, and the guest
# kernel that has the drivers and device-mapper targets this one may lack;
# they need loop devices and FUSE, which a chroot has not, so only test.sh
# installs them.
WM_DISK_TEST_PACKAGES=(e2fsprogs btrfs-progs dosfstools exfatprogs fusefat exfat-fuse ntfs-3g fuse3
  user-mode-linux kmod dmsetup)
