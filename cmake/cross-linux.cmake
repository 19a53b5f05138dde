# Shared part of the static Linux cross toolchains: the including toolchain
# file sets CMAKE_SYSTEM_PROCESSOR, CROSS_TRIPLET (as in s390x-linux-gnu) and
# CROSS_QEMU (the qemu-user program that runs it). Debian's cross compiler
# comes from the package g++-CROSS_TRIPLET with its dashes as Debian writes
# them; qemu from qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CROSS_CXX NAMES ${CROSS_TRIPLET}-g++ ${CROSS_TRIPLET}-g++-12)
if(NOT CROSS_CXX)
  string(REPLACE "_" "-" cross_package "g++-${CROSS_TRIPLET}")
  message(FATAL_ERROR "${CROSS_TRIPLET}-g++ not found: install the Debian package ${cross_package}")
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

find_program(CROSS_QEMU_EXECUTABLE NAMES ${CROSS_QEMU} ${CROSS_QEMU}-static)
if(CROSS_QEMU_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU_EXECUTABLE})
endif()
