# Linux on 64-bit ARM with Debian's cross compiler. Programs run under
# qemu-aarch64; the cross suite also runs them with 64 KiB pages, as arm64
# distributions' kernels may use.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#         -DQUARVEL_GTEST_SOURCE_DIR=/usr/src/googletest
set(QUARVEL_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARVEL_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
