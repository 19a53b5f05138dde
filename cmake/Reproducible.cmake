# Reproducible builds: the same commit gives the same programs, manual pages
# and packages, byte for byte, whatever the build folder and the time of the
# build.

# SOURCE_DATE_EPOCH is the one date the build uses: the manual pages' date,
# the CreationDate of groff's HTML and the time of every file in the
# packages. It comes from the environment when set, else from the last
# commit, else it is a fixed date.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(origin "the environment")
else()
  set(SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  # Only the project's own repository, not one the sources were unpacked into.
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(origin "the last commit")
    # A new commit brings a new date: configure again after one.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(git_dir AND EXISTS ${git_dir}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
    endif()
  endif()
  if(NOT SOURCE_DATE_EPOCH)
    # 2026-12-14 00:00 UTC.
    set(SOURCE_DATE_EPOCH 1797206400)
    set(origin "no git history: a fixed date")
  endif()
endif()
if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${SOURCE_DATE_EPOCH}\", not seconds since 1970")
endif()
message(STATUS "SOURCE_DATE_EPOCH: ${SOURCE_DATE_EPOCH}, from ${origin}")
if(origin MATCHES "fixed date")
  message(STATUS "SOURCE_DATE_EPOCH: packages made now differ from the published ones; "
                 "set it to the time of the release's commit to rebuild those (README.md, \"Install and packages\")")
endif()
# string(TIMESTAMP) and the tools run at configure time follow it.
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})

# No build folder in the objects: __FILE__ and debug information name the
# source folder as "." and the build folder as "build". The build folder may
# lie inside the source folder; GCC applies the last map that matches, clang
# the longest, so both take the build folder's.
set(prefix_maps -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
# -Wdate-time: __DATE__ and __TIME__ would put the time of the build in.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${prefix_maps};-Wdate-time>")

if(WIN32)
  # PE files carry a link time in their header unless told not to.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
