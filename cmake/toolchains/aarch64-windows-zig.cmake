# Windows on 64-bit ARM with Zig: builds ZIDUVIDEZUDIZADUV.dll and
# bmpchecker.exe for ARM64, which run under Debian's arm64 Wine
# (scripts/install-wine-arm64.sh). Zig is installed on first use.
#   cmake -S . -B build-arm64-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-windows-zig.cmake \
#         -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_TOOLS=OFF
set(QUARVEL_ZIG_TARGET aarch64-windows-gnu)
set(QUARVEL_ZIG_MACHINE arm64)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-windows.cmake)
