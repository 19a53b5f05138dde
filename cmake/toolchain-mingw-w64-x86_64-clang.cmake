# Cross build for 64-bit Windows with clang (Debian package clang) in place
# of GCC: clang++ --target=x86_64-w64-mingw32 over the files of Debian's
# mingw-w64 toolchain, as in toolchain-mingw-w64-x86_64.cmake (msvcrt,
# static, Wine): its headers and libraries, GCC's libstdc++ and libgcc, and
# its binutils, with LLVM's lld (Debian package lld) as the linker. Clang's
# own intrinsics headers stay in use.
# Every flag this needs is here; the product's CMake knows only a GCC-like
# compiler.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64-x86_64.cmake)

find_program(MINGW_CLANG_CXX NAMES clang++)
find_program(MINGW_CLANG_C NAMES clang)
if(NOT MINGW_CLANG_CXX OR NOT MINGW_CLANG_C)
  message(FATAL_ERROR "clang++ not found: install the Debian package clang")
endif()
set(CMAKE_CXX_COMPILER ${MINGW_CLANG_CXX})
set(CMAKE_C_COMPILER ${MINGW_CLANG_C})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLET})
set(CMAKE_C_COMPILER_TARGET ${MINGW_TRIPLET})

# GCC's folder of libgcc and libstdc++ (here .../12-win32), from the GCC
# compiler found above, whose version clang cannot guess.
execute_process(COMMAND ${MINGW_CXX} -print-libgcc-file-name OUTPUT_VARIABLE mingw_libgcc
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${mingw_libgcc}")
  message(FATAL_ERROR "${MINGW_CXX} -print-libgcc-file-name names no libgcc")
endif()
cmake_path(GET mingw_libgcc PARENT_PATH mingw_gcc_dir)
set(mingw_cxx_headers ${mingw_gcc_dir}/include/c++)
if(NOT EXISTS ${mingw_cxx_headers}/${MINGW_TRIPLET}/bits/c++config.h)
  message(FATAL_ERROR "No libstdc++ headers for ${MINGW_TRIPLET} in ${mingw_cxx_headers}")
endif()

# The sysroot is the mingw-w64 tree, so that no header or library of the
# host comes in; libstdc++'s headers and GCC's libraries by name.
string(CONCAT CMAKE_CXX_FLAGS_INIT "--sysroot=${CMAKE_FIND_ROOT_PATH} -isystem ${mingw_cxx_headers} "
              "-isystem ${mingw_cxx_headers}/${MINGW_TRIPLET} -isystem ${mingw_cxx_headers}/backward")
set(CMAKE_C_FLAGS_INIT --sysroot=${CMAKE_FIND_ROOT_PATH})
# lld: GNU ld links the same programs, but warns at each typeinfo COMDAT
# (std::exception's, in the GoogleTest programs) that clang and GCC's
# libstdc++ give different sizes.
find_program(MINGW_CLANG_LLD NAMES ld.lld)
if(NOT MINGW_CLANG_LLD)
  message(FATAL_ERROR "ld.lld not found: install the Debian package lld")
endif()
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -fuse-ld=lld -L${mingw_gcc_dir}")

# The mingw binutils for archives and for stripping the packaged programs.
foreach(tool ar ranlib nm objdump strip)
  string(TOUPPER ${tool} variable)
  find_program(CMAKE_${variable} NAMES ${MINGW_TRIPLET}-${tool} REQUIRED)
endforeach()
