#!/usr/bin/env bash
# Builds the Debian package with cpack in BUILD_DIR (default build-deb),
# checks that it lists the headers, libraries, the copyright file and both
# manual pages, installs it with dpkg, builds the package test's consumer
# against it through find_package and through pkg-config with no prefix
# given, runs bmptool and bmpchecker from /usr/bin, then removes the package
# and checks that none of its files are left. Needs root or sudo; exits
# non-zero on any failure.
#   scripts/check-deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
jobs=${JOBS:-$(nproc)}
package=quarvel

say() { echo "check-deb: $*"; }
fail() {
  echo "check-deb: FAILED: $*" >&2
  exit 1
}

scripts/install-deps.sh deb
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

installed_status() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true; }
status=$(installed_status)
[[ -z $status || $status == not-installed ]] ||
  fail "$package is already installed ($status); remove it first, this check installs and removes it"

# The package is laid out for /usr (lib/<multiarch> from GNUInstallDirs).
if [[ ! -f $build/CMakeCache.txt ]]; then
  say "configuring $build for /usr"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQUARVEL_BUILD_TESTS=OFF >/dev/null
elif ! grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr' "$build/CMakeCache.txt"; then
  say "reconfiguring $build with CMAKE_INSTALL_PREFIX=/usr"
  cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
say "building $build"
cmake --build "$build" -j"$jobs" >/dev/null
say "cpack -G DEB in $build"
rm -f "$build/$package"_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack"; }
debs=("$build/$package"_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single $package .deb"
deb=$(realpath "${debs[0]}")
say "built $deb"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends | sed 's/^/  /'

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expected=(
  /usr/bin/bmpchecker
  /usr/bin/bmptool
  /usr/include/quarvel/BmpImage.h
  /usr/include/quarvel/BmpHeaders.h
  /usr/include/quarvel/Rescale.h
  /usr/include/quarvel/RegionCopy.h
  "/usr/lib/$multiarch/libquarvel.a"
  "/usr/lib/$multiarch/ZIDUVIDEZUDIZADUV.so"
  "/usr/lib/$multiarch/pkgconfig/quarvel.pc"
  "/usr/lib/$multiarch/cmake/Quarvel/QuarvelConfig.cmake"
  "/usr/lib/$multiarch/cmake/Quarvel/QuarvelConfigVersion.cmake"
  "/usr/lib/$multiarch/cmake/Quarvel/QuarvelTargets.cmake"
  /usr/include/quarvel/bmpchecker.h
  /usr/include/quarvel/PixelBuffers.h
  /usr/include/quarvel/version.h
  /usr/share/doc/$package/copyright
  /usr/share/man/man1/bmptool.1.gz
  /usr/share/man/man1/bmpchecker.1.gz
)
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
for file in "${expected[@]}"; do
  grep -qx "$file" <<<"$contents" || fail "$file is not in the package"
done
say "the package holds the ${#expected[@]} expected files ($(grep -c '[^/]$' <<<"$contents") files in all)"

work=$(mktemp -d)
cleanup() {
  local status=$?
  rm -rf "$work"
  if [[ $status -ne 0 && $(installed_status) == installed ]]; then
    echo "check-deb: removing $package after the failure" >&2
    $sudo dpkg -r "$package" >/dev/null || true
  fi
}
trap cleanup EXIT

say "dpkg -i $(basename "$deb")"
$sudo dpkg -i "$deb" >/dev/null
[[ $(installed_status) == installed ]] || fail "dpkg -i did not install $package"
owned=$(dpkg -L "$package")

say "consumer through find_package(Quarvel), no prefix given"
cmake -S tests/package -B "$work/cmake" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer" "$work/find-package.bmp" | sed 's/^/  /'

flags=$(env -u PKG_CONFIG_PATH pkg-config --cflags --libs "$package")
say "consumer through pkg-config $(env -u PKG_CONFIG_PATH pkg-config --modversion "$package"):" \
  "c++ consumer.cpp $flags"
# shellcheck disable=SC2086
c++ -std=c++17 tests/package/consumer.cpp $flags -o "$work/consumer-pkg-config"
"$work/consumer-pkg-config" "$work/pkg-config.bmp" | sed 's/^/  /'

say "bmptool and bmpchecker from /usr/bin"
(
  cd "$work"
  [[ $(command -v bmptool) == /usr/bin/bmptool ]] || fail "bmptool on PATH is $(command -v bmptool)"
  /usr/bin/bmptool testcard card.bmp --bits 8 | sed 's/^/  /'
  /usr/bin/bmpchecker card.bmp out.bmp | sed 's/^/  /'
  /usr/bin/bmptool info out.bmp | grep -qx 'colorDepth: 8' ||
    fail "bmpchecker's output is not an 8-bit file"
)

say "dpkg -r $package"
$sudo dpkg -r "$package" >/dev/null
left=()
while IFS= read -r path; do
  [[ -e $path || -L $path ]] || continue
  # Shared directories (/usr/bin...) stay, as do those other packages own or
  # that hold files of their own; anything else of ours must be gone.
  if [[ -d $path && ! -L $path ]]; then
    [[ -n $(ls -A "$path") ]] || dpkg -S "$path" >/dev/null 2>&1 || left+=("$path")
  else
    left+=("$path")
  fi
done <<<"$owned"
[[ ${#left[@]} -eq 0 ]] || fail "left after dpkg -r: ${left[*]}"
say "all $(wc -l <<<"$owned") paths of the package are gone or shared"
# The package has no configuration files, but its ldconfig postrm (CPack adds
# one for the module in the library directory) keeps a config-files record
# until a purge.
status=$(installed_status)
if [[ $status == config-files ]]; then
  conffiles=$(dpkg-query -W -f='${Conffiles}' "$package")
  [[ -z $conffiles ]] || fail "dpkg -r left configuration files: $conffiles"
  say "dpkg --purge $package (only its record was left)"
  $sudo dpkg --purge "$package" >/dev/null
  status=$(installed_status)
fi
[[ -z $status || $status == not-installed ]] || fail "$package is still $status after removal"
say "$package is not installed any more; done"
