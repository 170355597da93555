#!/usr/bin/env bash
# The module's real targets, each proven on the nearest machine we can run:
#  - Windows x86-64: ZIDUVIDEZUDIZADUV.dll and bmpchecker.exe built with
#    mingw-w64; the DLL's machine, export directory, version resource and
#    imports read with pefile; the host run under Wine, its outputs
#    byte-identical to the Linux build's; bmptool.exe too, and how both
#    write, replace and refuse outputs (no temporary file left, a held one
#    beyond another program's reach);
#  - Windows ARM64: the same, built with Zig and run under arm64 Wine, whose
#    loader and programs qemu runs;
#  - Windows on 32-bit x86: the same, built with Zig and run under Wine's
#    32-bit side;
#  - 32-bit ARM (plain char unsigned), 64-bit ARM (also with 64 KiB pages)
#    and s390x (big-endian): the library and its whole unit suite, run under
#    qemu.
# Prints one PASS or FAIL line per check and exits 1 if any check failed.
#   scripts/cross-suite.sh [--slice] [--windows] [LINUX_BUILD_DIR]   (default build-cross-linux)
# --slice: the Windows ARM64 host, seconds a call under emulation, runs each
# depth once, a refusal, a file cut short and a name beyond ASCII rather than
# every case, and the 32-bit x86 DLL (a third Windows build, and Wine's
# 32-bit side to install) is left out. --windows: the Windows targets only,
# without the qemu suites.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD

emulated_scope=full
qemu_suites=1
while [[ ${1:-} == --* ]]; do
  case $1 in
    --slice) emulated_scope=slice ;;
    --windows) qemu_suites=0 ;;
    *)
      echo "cross-suite: unknown option $1" >&2
      exit 2
      ;;
  esac
  shift
done

scripts/install-deps.sh cross || exit 1

linux=$(realpath -m "${1:-build-cross-linux}")
jobs=2
failures=0

pass() { echo "PASS $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
section() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }
# Runs a build step quietly; on failure shows the end of its log.
quiet() {
  local log=$1
  shift
  if "$@" >"$log" 2>&1; then return 0; fi
  tail -n 40 "$log"
  return 1
}

work=$(mktemp -d /tmp/quarvel-cross.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
servers=() # PREFIX=WINESERVER for each Wine started
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  local server
  for server in "${servers[@]}"; do
    [[ -d ${server%%=*} ]] && WINEPREFIX=${server%%=*} "${server#*=}" -k >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- builds
section "Linux reference build ($linux)"
if [[ ! -f $linux/CMakeCache.txt ]]; then
  quiet "$work/linux-configure.log" cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release \
    -DQUARVEL_BUILD_TESTS=OFF || fail "configure the Linux build"
fi
if quiet "$work/linux-build.log" cmake --build "$linux" -j$jobs \
  --target quarvel_module bmpchecker bmptool; then
  pass "Linux build: module, bmpchecker, bmptool"
else
  fail "Linux build"
fi

# ---------------------------------------------------------------- Windows
# Builds the module and its host for one Windows target, reads both with
# pefile, and runs the host under that target's Wine against the Linux host.
#   windows_target NAME BUILD TOOLCHAIN MACHINE SCOPE WINE WINESERVER [OUTPUTS]
# MACHINE is check-pe.py's name for the CPU. SCOPE "full" runs every case;
# "slice" (for a host under emulation, seconds a call) runs each depth once, a
# refusal, a file cut short and a name beyond ASCII. OUTPUTS "outputs" also
# builds bmptool.exe and runs the cases of how both programs write outputs.
windows_target() {
  local name=$1 build=$2 toolchain=$3 machine=$4 scope=$5
  wine=$6 wineserver=$7
  local outputs=${8:-} tools=OFF targets=(quarvel_module bmpchecker)
  [[ $outputs == outputs ]] && tools=ON targets+=(bmptool)
  export WINEPREFIX=$work/wineprefix-$machine
  # A loader outside the system's own folders needs to be told its server.
  if [[ $wineserver == /* ]]; then export WINESERVER=$wineserver; else unset WINESERVER; fi
  servers+=("$WINEPREFIX=$wineserver")

  section "$name build ($build)"
  local built=0
  if quiet "$work/$machine-configure.log" cmake --no-warn-unused-cli -S . -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_TOOLS=$tools &&
    quiet "$work/$machine-build.log" cmake --build "$build" -j$jobs \
      --target "${targets[@]}"; then
    pass "$name build: ZIDUVIDEZUDIZADUV.dll, bmpchecker.exe$([[ $tools == ON ]] && echo ', bmptool.exe')"
    built=1
  else
    fail "$name build"
  fi
  local dll=$build/bin/ZIDUVIDEZUDIZADUV.dll
  windows_host=$root/$build/bin/bmpchecker.exe
  windows_tool=$root/$build/bin/bmptool.exe

  section "$name: PE file, read with pefile"
  if ((built)); then
    /usr/bin/python3 scripts/check-pe.py --machine="$machine" "$dll" "$windows_host" \
      >"$work/check-pe.log" 2>&1
    local status=$?
    cat "$work/check-pe.log"
    failures=$((failures + $(grep -c '^FAIL' "$work/check-pe.log")))
    # pefile stops on a file it cannot read: that is a failure too.
    ((status == 0)) || grep -q '^FAIL' "$work/check-pe.log" || fail "PE reader (status $status)"
  fi

  section "$name: the host under Wine ($scope set)"
  cases=$work/cases-$machine
  mkdir -p "$cases"
  ((built)) && [[ -x $linux_host ]] || return
  # A fresh prefix: nothing from an earlier run or another user can leak in.
  # The first start sets the prefix up, which takes a while.
  if timeout 300 "$wine" wineboot -i >"$work/wineboot.log" 2>&1 &&
    timeout 120 "$wineserver" -w; then
    "$wineserver" -p >/dev/null 2>&1 # keep it running between the many short runs
  else
    cat "$work/wineboot.log"
    fail "$name: Wine prefix set-up"
    return
  fi
  windows_cases "$name" "$scope"
  [[ $outputs == outputs ]] && windows_output_cases "$name"
}

# Runs both hosts on the same input; both must give status 0 and identical
# files. `env` holds extra variables for Wine (the locale).
same_as_linux() {
  local label=$1 input=$2 output=$3
  shift 3
  local wine_status linux_status
  (cd "$cases" && env "$@" "$wine" "$windows_host" "$input" "$output") \
    >"$work/wine.log" 2>&1
  wine_status=$?
  (cd "$cases" && "$linux_host" "$input" "linux-$output") >"$work/linux.log" 2>&1
  linux_status=$?
  if ((wine_status == 0 && linux_status == 0)) &&
    cmp -s "$cases/$output" "$cases/linux-$output"; then
    pass "$label: $input -> $output, identical to the Linux output"
  else
    cat "$work/wine.log" "$work/linux.log"
    fail "$label: $input (Windows status $wine_status, Linux status $linux_status)"
  fi
}

# The host must report 1 and leave no output file.
rejected() {
  local label=$1 input=$2
  shift 2
  local output=rejected-output.bmp status
  rm -f "$cases/$output"
  (cd "$cases" && env "$@" "$wine" "$windows_host" "$input" "$output") >"$work/wine.log" 2>&1
  status=$?
  if ((status == 1)) && [[ ! -e $cases/$output ]] && no_leftovers "$cases"; then
    pass "$label: $input gives 1 and no output file"
  else
    cat "$work/wine.log"
    fail "$label: $input gave status $status$([[ -e $cases/$output ]] && echo ', output created')"
  fi
}

# True when FOLDER holds no temporary file of the programs (a hidden name
# ending in a dot and six letters or digits); names any it finds.
no_leftovers() {
  local found
  found=$(find "$1" -maxdepth 1 -name '.*.??????' -printf '  left over: %f\n')
  [[ -z $found ]] || echo "$found"
  [[ -z $found ]]
}

windows_cases() {
  local name=$1 scope=$2
  # Every depth, at an odd size whose rows need padding and whose edges cut
  # the checker squares, and (full set) at the test card's size.
  for bits in 1 4 8 16 24 32; do
    "$linux/bin/bmptool" testcard "$cases/card-$bits.bmp" --bits $bits
    "$linux/bin/bmptool" testcard "$cases/odd-$bits.bmp" --bits $bits --size 37x23
    [[ $scope == full ]] && same_as_linux "$name, depth $bits" "card-$bits.bmp" "card-$bits-out.bmp"
    same_as_linux "$name, depth $bits" "odd-$bits.bmp" "odd-$bits-out.bmp"
  done

  # The public conformance corpus, when it is on this machine: palettes of
  # every size, bit-field masks, top-down rows. Both hosts must agree on
  # which files they reject as well as on what they write.
  corpus=${QUARVEL_BMPSUITE:-$root/../shared/bmpsuite}
  if [[ $scope != full ]]; then
    :
  elif [[ -d $corpus/g ]]; then
    agreed=0 disagreed=0
    for file in "$corpus"/g/*.bmp; do
      sample=suite-$(basename "$file")
      cp "$file" "$cases/$sample"
      (cd "$cases" && "$wine" "$windows_host" "$sample" "w-$sample") >/dev/null 2>&1
      wine_status=$?
      (cd "$cases" && "$linux_host" "$sample" "l-$sample") >/dev/null 2>&1
      linux_status=$?
      if ((wine_status == linux_status)) &&
        { [[ ! -e $cases/w-$sample && ! -e $cases/l-$sample ]] ||
          cmp -s "$cases/w-$sample" "$cases/l-$sample"; }; then
        agreed=$((agreed + 1))
      else
        disagreed=$((disagreed + 1))
        echo "  $sample: Windows status $wine_status, Linux status $linux_status, files differ"
      fi
    done
    if ((disagreed == 0)); then
      pass "$name, corpus $corpus/g: Windows and Linux agree on all $agreed files"
    else
      fail "$name, corpus $corpus/g: $disagreed files differ"
    fi
  else
    echo "SKIP corpus (no $corpus/g)"
  fi

  # File names beyond ASCII. The module converts paths to the ANSI code page,
  # so a name works when that code page can spell it. Wine takes the code
  # page from the locale: C.UTF-8 gives 1252, and hi_IN, which has no ANSI
  # code page, gives UTF-8 (as Windows' "UTF-8 for worldwide language
  # support" does). glibc only needs a UTF-8 character map under that name.
  cp "$cases/card-24.bmp" "$cases/kästchen.bmp"
  cp "$cases/card-8.bmp" "$cases/kästchen-π.bmp"
  same_as_linux "$name, code page 1252" "kästchen.bmp" "ausgabe-ä.bmp" LC_ALL=C.UTF-8
  locales=$work/locales
  mkdir -p "$locales"
  ln -sfn /usr/lib/locale/C.utf8 "$locales/hi_IN.UTF-8"
  if [[ $scope == full ]]; then
    same_as_linux "$name, code page UTF-8" "kästchen-π.bmp" "bild-π.bmp" \
      LOCPATH="$locales" LC_ALL=hi_IN.UTF-8
    # π is not in code page 1252: the conversion replaces it, the open fails
    # and the call reports an unread input rather than touching another file.
    rejected "$name, code page 1252" "kästchen-π.bmp" LC_ALL=C.UTF-8
    # Nor does a character the code page lacks become a look-alike that names
    # another file: ł must not open l.bmp.
    cp "$cases/card-24.bmp" "$cases/l.bmp"
    rejected "$name, code page 1252, no look-alike" "ł.bmp" LC_ALL=C.UTF-8
    # Under the UTF-8 code page each of these characters takes three bytes,
    # more than the two per unit the module's path buffer holds: the name must
    # fail to convert and open nothing, never run past the buffer.
    long_name=$(printf '格%.0s' $(seq 1 60)).bmp
    cp "$cases/card-8.bmp" "$cases/$long_name"
    rejected "$name, code page UTF-8, name longer than the path buffer" "$long_name" \
      LOCPATH="$locales" LC_ALL=hi_IN.UTF-8
  fi

  # Rejected inputs: not a bitmap, cut short, missing.
  echo "this is not a bitmap" >"$cases/text.bmp"
  head -c 30 "$cases/card-24.bmp" >"$cases/truncated.bmp"
  rejected "$name, rejected" text.bmp
  rejected "$name, rejected" truncated.bmp
  [[ $scope == full ]] && rejected "$name, rejected" missing.bmp
}

# How both programs write their outputs on Windows: the temporary file is
# made with CREATE_NEW, held with delete access shared with nobody, renamed
# over OUTPUT through its handle or deleted through it. Each case runs in a
# folder of its own, which must hold no temporary file afterwards.
#   run_in FOLDER [--old NAME] [--read-only] PROGRAM ARGS...
# makes FOLDER afresh with the inputs (and NAME holding old content), runs
# PROGRAM there under Wine, and leaves its status in `status`.
run_in() {
  folder=$cases/$1
  shift
  rm -rf "$folder" && mkdir -p "$folder/sub"
  cp "$cases"/out-{card,short,text}.bmp "$folder/"
  if [[ $1 == --old ]]; then
    cp "$cases/out-old.txt" "$folder/$2"
    [[ $3 == --read-only ]] && chmod 444 "$folder/$2" && shift
    shift 2
  fi
  (cd "$folder" && "$wine" "$@") >"$work/wine.log" 2>&1
  status=$?
}
# written LABEL FILE EXPECTED: status 0, FILE as expected, no leftovers.
written() {
  if ((status == 0)) && cmp -s "$folder/$2" "$3" && no_leftovers "$folder" &&
    no_leftovers "$folder/sub"; then
    pass "$output_target, output: $1"
  else
    cat "$work/wine.log"
    fail "$output_target, output: $1 (status $status)"
  fi
}
# refused LABEL FILE EXPECTED MESSAGE: status 1, FILE still as it was (still
# missing when EXPECTED is -), MESSAGE among the messages, no leftovers.
refused() {
  local kept=0
  if [[ $3 == - ]]; then
    [[ ! -e $folder/$2 ]] && kept=1
  else
    cmp -s "$folder/$2" "$3" && kept=1
  fi
  if ((status == 1 && kept)) && grep -q -- "$4" "$work/wine.log" && no_leftovers "$folder"; then
    pass "$output_target, output: $1"
  else
    cat "$work/wine.log"
    fail "$output_target, output: $1 (status $status, $( ((kept)) && echo kept || echo changed))"
  fi
}

windows_output_cases() {
  output_target=$1
  local linux_tool=$linux/bin/bmptool
  section "$output_target: outputs of bmpchecker.exe and bmptool.exe under Wine"
  if [[ ! -x $windows_tool || ! -x $linux_tool ]]; then
    fail "$output_target: outputs (no bmptool)"
    return
  fi
  "$linux_tool" testcard "$cases/out-card.bmp" --bits 8 --size 37x23
  "$linux_host" "$cases/out-card.bmp" "$cases/out-painted.bmp" >/dev/null
  "$linux_tool" convert "$cases/out-card.bmp" "$cases/out-converted.bmp" --bits 24
  head -c 500 "$cases/out-card.bmp" >"$cases/out-short.bmp"
  printf 'old content\n' >"$cases/out-old.txt"
  echo "this is not a bitmap" >"$cases/out-text.bmp"

  run_in new "$windows_host" out-card.bmp new.bmp
  written "bmpchecker, a new file" new.bmp "$cases/out-painted.bmp"
  run_in new-sub "$windows_host" out-card.bmp 'sub\new.bmp'
  written "bmpchecker, a new file in a subfolder" sub/new.bmp "$cases/out-painted.bmp"
  run_in new-tool "$windows_tool" convert out-card.bmp new.bmp --bits 24
  written "bmptool convert, a new file" new.bmp "$cases/out-converted.bmp"
  run_in replace --old old.bmp "$windows_host" out-card.bmp old.bmp
  written "bmpchecker, an existing file replaced" old.bmp "$cases/out-painted.bmp"
  run_in replace-tool --old old.bmp "$windows_tool" convert out-card.bmp old.bmp --bits 24
  written "bmptool convert, an existing file replaced" old.bmp "$cases/out-converted.bmp"
  run_in pipe-in "$windows_host" - piped.bmp <"$cases/out-card.bmp"
  written "bmpchecker, standard input (-) in binary" piped.bmp "$cases/out-painted.bmp"
  folder=$cases/pipe-out
  rm -rf "$folder" && mkdir -p "$folder/sub" && cp "$cases/out-card.bmp" "$folder/"
  (cd "$folder" && "$wine" "$windows_host" out-card.bmp - >stdout.bmp) 2>"$work/wine.log"
  status=$?
  written "bmpchecker, standard output (-) in binary" stdout.bmp "$cases/out-painted.bmp"

  # Refusals: OUTPUT keeps its content; a temporary file already made is
  # deleted through its handle.
  run_in read-only --old old.bmp --read-only "$windows_host" out-card.bmp old.bmp
  refused "bmpchecker, a read-only file refused" old.bmp "$cases/out-old.txt" \
    "could not write old.bmp: Permission denied"
  run_in read-only-tool --old old.bmp --read-only "$windows_tool" convert out-card.bmp old.bmp
  refused "bmptool convert, a read-only file refused" old.bmp "$cases/out-old.txt" \
    "could not write old.bmp: Permission denied"
  run_in module-refuses --old old.bmp "$windows_host" out-text.bmp old.bmp
  refused "bmpchecker, an input the module refuses" old.bmp "$cases/out-old.txt" \
    "could not read out-text.bmp"
  run_in strict --old old.bmp "$windows_host" --strict out-short.bmp old.bmp
  refused "bmpchecker --strict, an input cut short" old.bmp "$cases/out-old.txt" \
    "refused with --strict"
  run_in no-folder "$windows_host" out-card.bmp 'nowhere\out.bmp'
  refused "bmpchecker, a folder that does not exist" nowhere - "could not write nowhere"
  run_in folder-output "$windows_tool" convert out-card.bmp sub
  refused "bmptool convert, a folder as OUTPUT" sub/out.bmp - "Is a directory"

  held_temporary_file
}

# While held, a temporary file can be neither deleted, nor renamed, nor
# replaced by another program: bmpchecker holds its copy of standard input
# for as long as the pipe stays open, and cmd tries each in turn. Wine keeps
# share modes in its server, so both must use one server: TMPDIR is left
# alone (a Wine started with another TMPDIR starts a server of its own), and
# the copy goes to Wine's TEMP.
held_temporary_file() {
  local temp_folder held before tried=ok control=ok pid other windows_name
  temp_folder=$("$wine" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
  temp_folder=$("$wine" winepath -u "$temp_folder" 2>/dev/null | tr -d '\r')
  folder=$cases/held
  rm -rf "$folder" && mkdir -p "$folder/sub"
  cp "$cases/out-card.bmp" "$cases/out-old.txt" "$folder/"
  rm -f "$work/release" "$work/held-cmd.log"
  {
    cat "$folder/out-card.bmp"
    while [[ ! -e $work/release ]]; do sleep 0.2; done
  } | (cd "$folder" && "$wine" "$windows_host" - held.bmp) >"$work/wine.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    held=$(find "${temp_folder:-/nonexistent}" -maxdepth 1 -name '.stdin.??????' 2>/dev/null |
      head -n 1)
    [[ -n $held ]] && break
    sleep 0.2
  done
  if [[ -z $held ]]; then
    tried="no copy of standard input in Wine's TEMP (${temp_folder:-unknown})"
  else
    before=$(stat -c %i "$held")
    # No quotes: Wine would pass them to cmd escaped, which cmd does not undo.
    windows_name=$("$wine" winepath -w "$held" 2>/dev/null | tr -d '\r')
    other=$("$wine" winepath -w "$folder/out-old.txt" 2>/dev/null | tr -d '\r')
    for attempt in "del /a /f /q $windows_name" "ren $windows_name moved.bmp" \
      "move /y $other $windows_name"; do
      "$wine" cmd /c "$attempt" >>"$work/held-cmd.log" 2>&1
      [[ $(stat -c %i "$held" 2>/dev/null) == "$before" ]] || tried="'$attempt' changed it"
    done
    [[ -e $folder/out-old.txt && ! -e ${held%/*}/moved.bmp ]] || tried="a file was moved"
    # The same commands do act on a file nobody holds.
    printf 'free\n' >"$folder/free.txt"
    "$wine" cmd /c "ren $("$wine" winepath -w "$folder/free.txt" 2>/dev/null | tr -d '\r') freed.txt" \
      >>"$work/held-cmd.log" 2>&1
    [[ -e $folder/freed.txt ]] || control="cmd renamed not even a free file"
    "$wine" cmd /c "del /a /f /q $("$wine" winepath -w "$folder/freed.txt" 2>/dev/null | tr -d '\r')" \
      >>"$work/held-cmd.log" 2>&1
    [[ ! -e $folder/freed.txt ]] || control="cmd deleted not even a free file"
  fi
  touch "$work/release"
  wait "$pid"
  status=$?
  if [[ $tried == ok && $control == ok ]]; then
    written "a held temporary file cannot be deleted, renamed or replaced" held.bmp \
      "$cases/out-painted.bmp"
    no_leftovers "$temp_folder" || fail "$output_target, output: a copy left in $temp_folder"
  else
    cat "$work/wine.log" "$work/held-cmd.log" 2>/dev/null
    fail "$output_target, output: the held temporary file ($tried; free file: $control)"
  fi
}

linux_host=$linux/bin/bmpchecker
windows_target "Windows x86-64" build-mingw mingw-w64-x86_64.cmake x86-64 full \
  wine wineserver outputs
if wine_arm64=$(scripts/install-wine-arm64.sh); then
  windows_target "Windows ARM64" build-arm64-win aarch64-windows-zig.cmake arm64 \
    "$emulated_scope" "$wine_arm64/usr/lib/wine/wine64" "$wine_arm64/usr/lib/wine/wineserver64"
else
  fail "Windows ARM64: arm64 Wine set-up"
fi
if [[ $emulated_scope == slice ]]; then
  section "Windows x86: left out of the slice"
elif scripts/install-deps.sh windows-x86; then
  windows_target "Windows x86" build-x86-win x86-windows-zig.cmake x86 full wine wineserver
else
  fail "Windows x86: 32-bit Wine set-up"
fi

# ---------------------------------------------------------------- qemu
# Builds the library and the unit tests with a cross compiler and runs the
# whole suite under the emulator.
cross_suite() {
  local name=$1 triplet=$2 build=$3 emulator=$4
  shift 4
  local extra=("$@") # further emulator options, for runs that need them
  section "$name: library and unit suite under qemu ($build)"
  if ! quiet "$work/$name-configure.log" cmake --no-warn-unused-cli -S . -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$triplet.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DQUARVEL_GTEST_SOURCE_DIR=/usr/src/googletest \
    -DQUARVEL_BUILD_MODULE=ON -DQUARVEL_BUILD_TOOLS=OFF ||
    ! quiet "$work/$name-build.log" cmake --build "$build" -j$jobs --target quarvel_tests; then
    fail "$name: build"
    return
  fi
  "$triplet-readelf" -h "$build/bin/quarvel_tests" | grep -E '^ *(Machine|Data):' | sed 's/^ */  /'
  # The emulator and working directory that ctest would use. The cross
  # toolchain's libraries come first: once arm64 packages are installed for
  # Wine, the host's loader cache also lists an arm64 libc of another build,
  # and that libc under the cross toolchain's loader hangs the first thread.
  (cd "$build/tests" && timeout 600 "$emulator" "${extra[@]}" -L "/usr/$triplet" \
    -E "LD_LIBRARY_PATH=/usr/$triplet/lib" ../bin/quarvel_tests --gtest_brief=1) \
    >"$work/$name-tests.log" 2>&1
  local status=$?
  grep -vE '^Running main\(\)' "$work/$name-tests.log"
  if ((status == 0)) && grep -q '^\[  PASSED  \]' "$work/$name-tests.log"; then
    pass "$name: unit suite"
  else
    fail "$name: unit suite (status $status)"
  fi
}

if ((qemu_suites)); then
  cross_suite "ARM" arm-linux-gnueabihf build-arm qemu-arm
  cross_suite "ARM64" aarch64-linux-gnu build-arm64 qemu-aarch64
  cross_suite "ARM64, 64 KiB pages" aarch64-linux-gnu build-arm64 qemu-aarch64 -p 65536
  cross_suite "s390x" s390x-linux-gnu build-s390x qemu-s390x
fi

section "Summary"
if ((failures == 0)); then
  echo "PASS cross suite"
  exit 0
fi
echo "FAIL cross suite: $failures failed checks"
exit 1
