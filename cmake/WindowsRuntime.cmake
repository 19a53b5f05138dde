# Which C runtime the Windows programs link, told by the compiler's headers:
# WINDOWS_RUNTIME is ucrt (the Universal C Runtime, ucrtbase.dll, through the
# api-ms-win-crt-* sets: MSVC, and mingw-w64 in its UCRT mode) or msvcrt
# (msvcrt.dll, mingw-w64's default here). The .zip's README.txt names it, and
# tests/resources/check_imports.py checks the programs' imports against it.
if(NOT WIN32)
  return()
endif()
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("
#include <cstdlib>
#if !defined(_UCRT) && !defined(_MSC_VER)
#error msvcrt.dll
#endif
int main() { return 0; }" WINDOWS_RUNTIME_IS_UCRT)
if(WINDOWS_RUNTIME_IS_UCRT)
  set(WINDOWS_RUNTIME ucrt)
else()
  set(WINDOWS_RUNTIME msvcrt)
endif()
message(STATUS "Windows C runtime: ${WINDOWS_RUNTIME}")
