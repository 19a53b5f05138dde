# Hardening, with the flags Debian's dpkg-buildflags gives a package: C
# library calls checked against the buffer sizes the compiler knows, a stack
# protector, relocations read-only and bound at start-up, and control-flow
# protection where the compiler has it. On by default in a native Linux build
# without sanitizers: the sanitizer and fuzz builds check more on their own,
# and the static cross and Windows builds make no Debian package. The flags
# are GCC's: a compiler that does not take them (GNU_LIKE_CXX, Warnings.cmake)
# gets none.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize"
   AND GNU_LIKE_CXX)
  set(hardening_default ON)
else()
  set(hardening_default OFF)
endif()
option(HARDENING "Build with Debian's hardening flags (fortify, stack protector, relro and now, CET)"
       ${hardening_default})

if(HARDENING AND NOT GNU_LIKE_CXX)
  message(WARNING "HARDENING: the flags are GCC's, and ${CMAKE_CXX_COMPILER_ID} takes none of them; left out")
elseif(HARDENING)
  # A packager's own choice in CMAKE_CXX_FLAGS (from CXXFLAGS), a stronger
  # _FORTIFY_SOURCE=3 say, stands: the options below would come after it on
  # the command line and win.
  # _FORTIFY_SOURCE works only in an optimized build, and glibc warns without
  # one. -U first: some compilers define it themselves.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_options(
      "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  if(NOT CMAKE_CXX_FLAGS MATCHES "-f(no-)?stack-protector")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong>")
  endif()
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fcf-protection HAVE_FCF_PROTECTION)
  if(HAVE_FCF_PROTECTION AND NOT CMAKE_CXX_FLAGS MATCHES "-fcf-protection")
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-fcf-protection>")
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
endif()
