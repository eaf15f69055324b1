#!/usr/bin/env bash
# The builds that CI makes, each in build-matrix/<name> with warnings as
# errors, and the checks of what a user or a distribution gets:
#
#   debian   GCC, build type None with the flags of dpkg-buildflags, the way
#            a Debian package is built; builds and runs every test
#   plain    `cmake -S . -B build-matrix/plain` and a build, on a system that
#            has only the program's packages (a fresh chroot): it must say
#            that the tests are left out, and build the program
#   gcc      GCC Release (-O3), the program alone, the way the README makes
#            the package: BUILD_TESTING=OFF, whose configure step must not
#            look for any package of the tests, and the hardening flags of
#            dpkg-buildflags in the environment; then `cmake --install
#            --strip` and `cpack -G DEB`, both inspected, the package by
#            lintian, which must have nothing to say
#   clang    clang Release, the whole tree as a plain `cmake` build makes
#            it, tests included (built, not run)
#   manual   the manual page renders without a warning
#
#   trixie   a fresh Debian 13 chroot (scripts/debian-chroot.sh): ./run.sh
#            builds and starts the program there, then the plain and the
#            debian steps run: every test, end to end too, against Debian
#            13's compilers and libraries (its libvterm among them)
#
#   scripts/build-matrix.sh [debian | plain | gcc | clang | manual | trixie]...
#   (default: debian gcc clang manual trixie; within a chroot of
#   scripts/debian-chroot.sh, which makes no chroot of its own, not trixie)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/deps.sh"

steps=("$@")
if [ ${#steps[@]} -eq 0 ]; then
  steps=(debian gcc clang manual)
  [ -n "${WM_CHROOT:-}" ] || steps+=(trixie)
fi
for step in "${steps[@]}"; do
  case "$step" in
    debian | plain | gcc | clang | manual | trixie) ;;
    *)
      echo "usage: $0 [debian | plain | gcc | clang | manual | trixie]..." >&2
      exit 2
      ;;
  esac
done

# Each step installs what it needs as it starts: the plain step wants the
# test packages absent, and the trixie step installs its own tools.
install_for() {
  case "$1" in
    plain | trixie) wm_install_packages "${WM_BUILD_PACKAGES[@]}" ;;
    clang) wm_install_packages "${WM_BUILD_PACKAGES[@]}" "${WM_TEST_PACKAGES[@]}" clang ;;
    *) wm_install_packages "${WM_BUILD_PACKAGES[@]}" "${WM_TEST_PACKAGES[@]}" ;;
  esac
}
out="$here/build-matrix"
jobs="$(nproc)"
strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DWM_REQUIRE_TEST_PACKAGES=ON)
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "matrix: $*" >&2
  exit 1
}

build_debian() {
  local dir="$out/debian" cxxflags ldflags
  # The flags name the source folder (-ffile-prefix-map), so ask from there.
  cxxflags="$(cd "$here" && echo "$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)")"
  ldflags="$(cd "$here" && dpkg-buildflags --get LDFLAGS)"
  # The benchmarks are compiled by the clang build; here only what runs.
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DWM_BENCH=OFF "${strict[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  # The end-to-end tests mostly wait out the program's pauses: four times
  # as many run at once as there are cores keep two cores busy.
  ctest --test-dir "$dir" --output-on-failure -j"$((4 * jobs))"
}

# What a user gets who has only the program's packages and builds the way
# CMake does by default: one line for each part of the tests left out.
build_plain() {
  local dir="$out/plain" said
  ! wm_installed libgtest-dev || fail "plain: GoogleTest is installed; the step wants a system without it"
  said="$(cmake -S "$here" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON 2>&1 >/dev/null)"
  [[ "$said" == *"The tests are left out: "* ]] || fail "plain: cmake did not say that the tests are left out:"$'\n'"$said"
  cmake --build "$dir" -j"$jobs" >/dev/null
  echo "matrix: plain: the program built where the test packages are missing; cmake said:"$'\n'"$said"
}

# Release, BUILD_TESTING=OFF: what a user builds who wants only the program.
# The flags come from the environment, as CMake takes them when it first
# configures a folder: the configuration starts afresh.
build_program() {
  local name=$1 compiler=$2
  local dir="$out/$name"
  local trace="$out/$name.configure-trace"
  mkdir -p "$out"
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$here" -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    "${strict[@]}" --trace-expand --trace-redirect="$trace" >/dev/null
  local looked
  looked="$(grep -E '(find_package|find_library|find_path|find_program|pkg_check_modules|pkg_search_module)\(' "$trace" |
    grep -iE 'gtest|gmock|googletest|benchmark|vterm|fiu' || true)"
  [ -z "$looked" ] || fail "$name: configured without tests, yet looked for a package of the tests:"$'\n'"$looked"
  cmake --build "$dir" -j"$jobs" >/dev/null
  echo "matrix: $name: the program built warning-free, no test package looked for"
}

# Release with all that a plain `cmake` build makes, the tests included:
# another compiler must take the test code too.
build_all() {
  local name=$1 compiler=$2
  local dir="$out/$name"
  cmake -S "$here" -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "${strict[@]}" \
    >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  echo "matrix: $name: the whole tree built warning-free, tests included"
}

version_of() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

# An installed tree under root (usr/...): the stripped binary that answers
# --version, the compressed manual page, the README, the copyright file and
# the changelog, whose latest entry is this version.
check_installed() {
  local root=$1 what=$2 version=$3
  local binary="$root/usr/bin/wisselmax" docs="$root/usr/share/doc/wisselmax"
  [ -x "$binary" ] || fail "$what: no usr/bin/wisselmax"
  if readelf -S "$binary" | grep -qE '\.symtab|\.debug_|\.comment'; then fail "$what: the binary is not stripped"; fi
  local file
  for file in share/man/man1/wisselmax.1.gz share/doc/wisselmax/README.md share/doc/wisselmax/copyright \
    share/doc/wisselmax/changelog.gz; do
    [ -f "$root/usr/$file" ] || fail "$what: no usr/$file"
  done
  zcat "$root/usr/share/man/man1/wisselmax.1.gz" | cmp -s - "$here/doc/wisselmax.1" || fail "$what: another manual page"
  [[ "$(zcat "$docs/changelog.gz" | head -n 1)" == "wisselmax ($version) "* ]] ||
    fail "$what: the changelog's latest entry is not $version"
  local answer
  answer="$("$binary" --version)"
  [ "$answer" = "wisselmax $version" ] || fail "$what: --version printed \"$answer\""
}

# What a Debian package build has in its environment: dpkg-buildflags with
# every hardening feature on (-z now among them).
debian_build_flags() { (cd "$here" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh); }

check_package() {
  local dir="$out/gcc" version stage="$scratch/package"
  version="$(version_of "$dir")"
  cmake --install "$dir" --strip --prefix "$stage/install/usr" >/dev/null
  check_installed "$stage/install" "cmake --install --strip" "$version"

  rm -f "$dir"/wisselmax_*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)
  local deb
  deb="$(echo "$dir"/wisselmax_*.deb)"
  [ -f "$deb" ] || fail "cpack -G DEB made no wisselmax_*.deb"
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
  local field expected
  for field in Package:wisselmax Version:"$version" Section:utils; do
    expected="${field#*:}"
    [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "$expected" ] || fail "package: ${field%%:*} is not $expected"
  done
  local depends
  depends="$(dpkg-deb -f "$deb" Depends)"
  for library in libc6 libncursesw6 libstdc++6; do
    [[ "$depends" == *"$library"* ]] || fail "package: Depends ($depends) lacks $library"
  done
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "package: no long description"
  dpkg-deb -x "$deb" "$stage/deb"
  check_installed "$stage/deb" "the package" "$version"
  # Every tag, the informational ones too; lintian frowns on root, but says
  # nothing more for it.
  local said status=0
  said="$(lintian --display-info "$deb" 2>&1)" || status=$?
  said="$(grep -vx 'running with root privileges is not recommended!' <<<"$said" || true)"
  [ "$status" -eq 0 ] && [ -z "$said" ] || fail "package: lintian (status $status) says:"$'\n'"$said"
  echo "matrix: package: $(basename "$deb") holds the stripped binary, the manual, the README, the copyright" \
    "and the changelog; lintian has nothing to say; Depends: $depends"
}

check_manual() {
  local warnings
  warnings="$(groff -ww -z -man -Tutf8 "$here/doc/wisselmax.1" 2>&1)"
  [ -z "$warnings" ] || fail "manual: groff warns:"$'\n'"$warnings"
  echo "matrix: manual: renders without a warning"
}

for step in "${steps[@]}"; do
  started=$SECONDS
  install_for "$step"
  case "$step" in
    debian) build_debian ;;
    plain) build_plain ;;
    gcc)
      (eval "$(debian_build_flags)" && build_program gcc g++)
      check_package
      ;;
    clang) build_all clang clang++ ;;
    manual) check_manual ;;
    trixie) wm_as_root "$here/scripts/debian-chroot.sh" trixie ;;
  esac
  echo "matrix: $step: $((SECONDS - started)) s"
done
