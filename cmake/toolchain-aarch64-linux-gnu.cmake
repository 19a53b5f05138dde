# Cross build for 64-bit ARM (aarch64) with Debian's cross toolchain (package
# g++-aarch64-linux-gnu), so that the tests also run the tools where none of
# the x86 vector loops are built. The programs are linked statically and run
# under qemu-user (package qemu-user) when the tests run.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CROSS_TRIPLET aarch64-linux-gnu)
set(CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
