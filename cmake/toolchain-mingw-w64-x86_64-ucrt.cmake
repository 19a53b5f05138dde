# Cross build for 64-bit Windows against the Universal C Runtime
# (ucrtbase.dll, which every Windows since 10 has), the runtime MSVC and
# MSYS2's UCRT64 and CLANG64 link: Debian's mingw-w64 toolchain as in
# toolchain-mingw-w64-x86_64.cmake, with its headers in their UCRT mode and
# libucrt.a in place of libmsvcrt.a. The programs then import the
# api-ms-win-crt-* sets and no msvcrt.dll (tests/resources/check_imports.py).
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64-x86_64.cmake)

# _mingw.h: _UCRT makes __MSVCRT_VERSION__ 0xE00, and stdio.h, wchar.h and
# the rest declare UCRT's functions (printf through __stdio_common_vfprintf,
# for one) instead of msvcrt's.
set(CMAKE_CXX_FLAGS_INIT -D_UCRT)
set(CMAKE_C_FLAGS_INIT -D_UCRT)

# GCC's driver links -lmsvcrt by the rules -dumpspecs prints: the same rules
# with -lucrt in its place, made from the compiler's own so that nothing else
# changes. Debian builds the
# start-up objects (crt2u.o), libmingw32 and libmingwex once for both
# runtimes; libucrt.a carries the entry points they call that ucrtbase.dll
# lacks (__wgetmainargs, _amsg_exit and others, in ucrtbase_compat.o).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs OUTPUT_VARIABLE mingw_specs RESULT_VARIABLE status)
string(FIND "${mingw_specs}" "-lmsvcrt " found)
if(NOT status EQUAL 0 OR found EQUAL -1)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} -dumpspecs names no -lmsvcrt to replace with -lucrt")
endif()
string(REPLACE "-lmsvcrt " "-lucrt " mingw_specs "${mingw_specs}")
set(MINGW_UCRT_SPECS ${CMAKE_BINARY_DIR}/mingw-w64-ucrt-driver-rules.txt)
file(WRITE ${MINGW_UCRT_SPECS} "${mingw_specs}")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -specs=${MINGW_UCRT_SPECS}")
