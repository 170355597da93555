#!/usr/bin/env bash
# Makes Debian's arm64 Wine runnable beside the x86-64 one, and prints the
# folder whose usr/lib/wine holds its loader (wine64) and server
# (wineserver64).
#
# The arm64 wine64 package cannot be installed: its loader has the same path
# as the x86-64 one, so apt would remove that. Its libraries (libwine:arm64)
# install beside the x86-64 ones, so only the package holding the loader is
# unpacked, into a cache folder. The loader finds its libraries at
# ../aarch64-linux-gnu/wine and its data at ../../share/wine relative to
# itself: two symbolic links point those at the installed ones. The loader is
# an arm64 Linux program, which the kernel starts through qemu when the
# binfmt_misc entry for arm64 is registered; where nothing registered it (a
# container without binfmt-support), this script does.
#   scripts/install-wine-arm64.sh      (cache: $QUARVEL_TOOLS_CACHE, default ~/.cache/quarvel)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows-arm64 >&2

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

version=$(dpkg-query -W -f='${Version}' libwine:arm64)
cache=${QUARVEL_TOOLS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quarvel}
folder=$cache/wine64-arm64-$version

if [[ ! -x $folder/usr/lib/wine/wine64 ]]; then
  echo "install-wine-arm64: unpacking wine64:arm64 $version into $folder" >&2
  download=$(mktemp -d /tmp/quarvel-wine-arm64.XXXXXX)
  # apt's download user must be able to write there.
  if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then chown _apt "$download"; fi
  (cd "$download" && apt-get download -q "wine64:arm64=$version") >/dev/null
  rm -rf "$folder"
  mkdir -p "$folder"
  dpkg-deb -x "$download"/wine64_*_arm64.deb "$folder"
  rm -rf "$download"
  ln -s /usr/lib/aarch64-linux-gnu "$folder/usr/lib/aarch64-linux-gnu"
  mkdir -p "$folder/usr/share"
  ln -s /usr/share/wine "$folder/usr/share/wine"
fi

binfmt=/proc/sys/fs/binfmt_misc
if [[ ! -e $binfmt/qemu-aarch64 ]]; then
  echo "install-wine-arm64: registering qemu-aarch64 with binfmt_misc" >&2
  [[ -e $binfmt/register ]] || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  $sudo sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf >$binfmt/register"
fi
if [[ $(head -n 1 "$binfmt/qemu-aarch64") != enabled ]]; then
  echo "install-wine-arm64: the binfmt_misc entry qemu-aarch64 is disabled" >&2
  exit 1
fi

echo "$folder"
