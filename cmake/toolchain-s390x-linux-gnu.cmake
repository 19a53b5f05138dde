# Cross build for IBM Z (s390x), a big-endian machine, with Debian's cross
# toolchain (package g++-s390x-linux-gnu), so that the tests run the tools
# where the bytes of a word lie the other way round. The programs are linked
# statically and run under qemu-user (package qemu-user) when the tests run.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CROSS_TRIPLET s390x-linux-gnu)
set(CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
