#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
#   scripts/install-deps.sh test|deb|cross|zig|npm|windows-arm64|windows-x86|fuzz|bench|all ...
set -euo pipefail

declare -A groups=(
  [test]="python3 python3-pil python3-numpy imagemagick netpbm pkg-config"
  [deb]="pkg-config dpkg-dev file"
  [cross]="g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine qemu-user g++-arm-linux-gnueabihf g++-aarch64-linux-gnu g++-s390x-linux-gnu python3-pefile googletest"
  [fuzz]="clang-14 libfuzzer-14-dev libclang-rt-14-dev"
  [bench]="libstb-dev python3-pil python3-numpy time bc valgrind"
  # The Windows toolchains over Zig: the resource step (llvm-rc, llvm-cvtres).
  # npm, which brings Zig, is asked for only where no npm is on the PATH.
  [zig]="llvm-14"
  [npm]="npm"
  # Windows on ARM64: arm64 Wine's libraries (its loader comes from
  # scripts/install-wine-arm64.sh), qemu registered for arm64 programs.
  [windows-arm64]="libwine:arm64 qemu-user-binfmt python3-pefile"
  # Windows on 32-bit x86: Wine's 32-bit side.
  [windows-x86]="wine32:i386"
)

wanted=()
for group in "${@:-test}"; do
  if [[ "$group" == all ]]; then
    # npm only where none is on the PATH (scripts/install-zig.sh asks for it):
    # Debian's would conflict with a Node.js installed some other way.
    for g in "${!groups[@]}"; do [[ $g == npm ]] || wanted+=(${groups[$g]}); done
  elif [[ -n "${groups[$group]+x}" ]]; then
    wanted+=(${groups[$group]})
  else
    echo "install-deps: unknown group $group" >&2
    exit 2
  fi
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "install-deps: installing ${missing[*]}"
stamp=/tmp/.quarvel-apt-updated
# A package for another architecture (name:arch) needs that architecture
# known to dpkg, and a fresh package index that includes it.
for package in "${missing[@]}"; do
  arch=${package#*:}
  [[ $arch == "$package" ]] && continue
  if [[ $arch != "$(dpkg --print-architecture)" ]] &&
    ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
    rm -f "$stamp"
  fi
done
if [[ ! -e $stamp ]]; then
  $sudo apt-get update -q >/dev/null
  touch "$stamp"
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
