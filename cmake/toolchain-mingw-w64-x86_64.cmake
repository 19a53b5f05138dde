# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain
# (package g++-mingw-w64-x86-64). The programs are linked statically, so each
# .exe needs no DLL beyond those of Windows itself, and run under Wine
# (package wine) when the tests run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
find_program(MINGW_CXX NAMES ${MINGW_TRIPLET}-g++ ${MINGW_TRIPLET}-g++-win32 ${MINGW_TRIPLET}-g++-posix)
if(NOT MINGW_CXX)
  message(FATAL_ERROR "${MINGW_TRIPLET}-g++ not found: install the Debian package g++-mingw-w64-x86-64")
endif()
set(CMAKE_CXX_COMPILER ${MINGW_CXX})
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres)

# Look for headers and libraries of the target only, programs of the host only.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run the .exe files under Wine. Debian keeps the 64-bit loader in
# /usr/lib/wine, behind the wine wrapper.
find_program(WINE_EXECUTABLE NAMES wine wine64 PATHS /usr/lib/wine)
if(WINE_EXECUTABLE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
endif()
