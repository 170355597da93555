# Windows on 32-bit x86 with Zig: builds ZIDUVIDEZUDIZADUV.dll and
# bmpchecker.exe for i386, which run under Wine's 32-bit side (wine32:i386).
# Zig is installed on first use.
#   cmake -S . -B build-x86-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86-windows-zig.cmake \
#         -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_TOOLS=OFF
set(QUARVEL_ZIG_TARGET x86-windows-gnu)
set(QUARVEL_ZIG_MACHINE x86)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/zig-windows.cmake)
