# Cross build for 64-bit ARM (aarch64) with Debian's cross toolchain (package
# g++-aarch64-linux-gnu), so that the tests also run the tools where none of
# the x86 vector loops are built. The programs are linked statically and run
# under qemu-user (package qemu-user) when the tests run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CROSS_TRIPLET aarch64-linux-gnu)
find_program(CROSS_CXX NAMES ${CROSS_TRIPLET}-g++ ${CROSS_TRIPLET}-g++-12)
if(NOT CROSS_CXX)
  message(FATAL_ERROR "${CROSS_TRIPLET}-g++ not found: install the Debian package g++-aarch64-linux-gnu")
endif()
set(CMAKE_CXX_COMPILER ${CROSS_CXX})

# Look for headers and libraries of the target only, programs of the host only.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C library goes into the program too: qemu then needs no target root.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QEMU_AARCH64_EXECUTABLE NAMES qemu-aarch64 qemu-aarch64-static)
if(QEMU_AARCH64_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64_EXECUTABLE})
endif()
