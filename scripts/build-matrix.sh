#!/usr/bin/env bash
# The builds that CI makes, each in build-matrix/<name> with warnings as
# errors, and the checks of what a user or a distribution gets:
#
#   debian   GCC, build type None with the flags of dpkg-buildflags, the way
#            a Debian package is built; builds and runs every test
#   gcc      GCC Release (-O3), the program alone: BUILD_TESTING=OFF, whose
#            configure step must not look for any package of the tests; then
#            `cmake --install --strip` and `cpack -G DEB`, both inspected
#   clang    clang Release, the whole tree as a plain `cmake` build makes
#            it, tests included (built, not run)
#   manual   the manual page renders without a warning
#
#   scripts/build-matrix.sh [debian | gcc | clang | manual]...   (default: all)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/deps.sh"

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(debian gcc clang manual)
for step in "${steps[@]}"; do
  case "$step" in
    debian | gcc | clang | manual) ;;
    *)
      echo "usage: $0 [debian | gcc | clang | manual]..." >&2
      exit 2
      ;;
  esac
done

wm_install_packages "${WM_BUILD_PACKAGES[@]}" "${WM_TEST_PACKAGES[@]}" clang
out="$here/build-matrix"
jobs="$(nproc)"
strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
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
  # The end-to-end tests mostly wait out the program's pauses: twice as
  # many run at once as there are cores.
  ctest --test-dir "$dir" --output-on-failure -j"$((2 * jobs))"
}

# Release, BUILD_TESTING=OFF: what a user builds who wants only the program.
build_program() {
  local name=$1 compiler=$2
  local dir="$out/$name"
  local trace="$out/$name.configure-trace"
  mkdir -p "$out"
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
# --version, the manual page and the README.
check_installed() {
  local root=$1 what=$2 version=$3
  local binary="$root/usr/bin/wisselmax"
  [ -x "$binary" ] || fail "$what: no usr/bin/wisselmax"
  if readelf -S "$binary" | grep -qE '\.symtab|\.debug_'; then fail "$what: the binary is not stripped"; fi
  [ -f "$root/usr/share/man/man1/wisselmax.1" ] || fail "$what: no usr/share/man/man1/wisselmax.1"
  [ -f "$root/usr/share/doc/wisselmax/README.md" ] || fail "$what: no usr/share/doc/wisselmax/README.md"
  local answer
  answer="$("$binary" --version)"
  [ "$answer" = "wisselmax $version" ] || fail "$what: --version printed \"$answer\""
}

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
  echo "matrix: package: $(basename "$deb") holds the stripped binary, the manual and the README; Depends: $depends"
}

check_manual() {
  local warnings
  warnings="$(groff -ww -z -man -Tutf8 "$here/doc/wisselmax.1" 2>&1)"
  [ -z "$warnings" ] || fail "manual: groff warns:"$'\n'"$warnings"
  echo "matrix: manual: renders without a warning"
}

for step in "${steps[@]}"; do
  started=$SECONDS
  case "$step" in
    debian) build_debian ;;
    gcc)
      build_program gcc g++
      check_package
      ;;
    clang) build_all clang clang++ ;;
    manual) check_manual ;;
  esac
  echo "matrix: $step: $((SECONDS - started)) s"
done
