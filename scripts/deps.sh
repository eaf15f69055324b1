# Installs the Debian packages the build and the tests need, when missing:
# the program needs only WM_BUILD_PACKAGES, the tests and checks the rest.
# Sourced by run.sh and test.sh.
wm_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

WM_BUILD_PACKAGES=(cmake make g++ libncurses-dev ncurses-base ncurses-term)
WM_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev fiu-utils dpkg-dev file groff-base xfsprogs)
