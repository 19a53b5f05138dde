# GoogleTest for the Windows cross build: Debian's googletest package ships
# its sources (/usr/src/googletest), which are built here with the mingw-w64
# compiler, since no GTest for Windows can be found on a Linux machine. The
# targets are those find_package(GTest) gives, GTest::gtest and
# GTest::gtest_main.
#
# add_emulated_gtest_suites(TARGET SOURCES... [EXCLUDE suite...]
# [TEST_LIST var]): one test per test suite of SOURCES but those excluded, run under CMAKE_CROSSCOMPILING_EMULATOR. A cross
# build cannot list a program's tests without the emulator, and running it
# while ctest reads its test files would start Wine outside the one session
# the Windows tests share; the suites are read from the sources instead.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest/googletest
    CACHE PATH "GoogleTest's sources, built for the Windows cross build")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${GOOGLETEST_SOURCE_DIR}: install the Debian "
                      "package googletest, or set GOOGLETEST_SOURCE_DIR")
endif()

# GoogleTest's project enables C too: the C compiler beside the C++ one.
if(NOT CMAKE_C_COMPILER)
  string(REGEX REPLACE "g\\+\\+([^/]*)$" "gcc\\1" CMAKE_C_COMPILER "${CMAKE_CXX_COMPILER}")
endif()

# Windows' own threads, no pthreads; nothing of GoogleTest is installed or
# packaged with the tools.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Not our code: the project's warnings (and -Werror) stay off it.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)
# Debian's default mingw-w64 compiler (the win32 thread model of GCC 12) has
# no std::mutex, on which GoogleTest's Notification waits: a stand-in.
target_compile_options(gtest PUBLIC
                       "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/gtest_mingw_notification.h")
foreach(library gtest gtest_main)
  get_target_property(include_dirs ${library} INTERFACE_INCLUDE_DIRECTORIES)
  set_property(TARGET ${library} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${include_dirs})
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

function(add_emulated_gtest_suites target)
  cmake_parse_arguments(ARGS "" "TEST_LIST" "EXCLUDE" ${ARGN})
  set(suites)
  foreach(source ${ARGS_UNPARSED_ARGUMENTS})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)
    string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P)\\([A-Za-z0-9_]+," found "${text}")
    foreach(hit ${found})
      string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+),$" "\\1" suite "${hit}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(ARGS_EXCLUDE)
    list(REMOVE_ITEM suites ${ARGS_EXCLUDE})
  endif()
  set(tests)
  foreach(suite ${suites})
    # A parameterised suite's tests are named PREFIX/Suite.Test/N.
    add_test(NAME ${target}.${suite} COMMAND ${target} --gtest_filter=${suite}.*:*/${suite}.*)
    # A suite the filter misses must not pass unseen.
    set_tests_properties(${target}.${suite} PROPERTIES FAIL_REGULAR_EXPRESSION "Running 0 tests")
    list(APPEND tests ${target}.${suite})
  endforeach()
  if(ARGS_TEST_LIST)
    set(${ARGS_TEST_LIST} ${tests} PARENT_SCOPE)
  endif()
endfunction()
