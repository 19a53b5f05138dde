# Compiler warnings for every target of the project. WARNINGS_AS_ERRORS (off
# by default, on in every preset of CMakePresets.json) makes them fail the
# build: CI then stops at a new warning, and a packager's build with a newer
# compiler does not.
#
# GNU_LIKE_CXX: the compiler takes GCC's flags (g++, clang++, mingw-w64).
# MSVC and clang-cl, clang with MSVC's command line, take none of them here
# or in Hardening.cmake and os/CMakeLists.txt.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$"
   AND NOT CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
  set(GNU_LIKE_CXX ON)
else()
  set(GNU_LIKE_CXX OFF)
endif()

if(GNU_LIKE_CXX)
  add_compile_options(-Wall -Wextra -Wpedantic)
  if(WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
  endif()
endif()
