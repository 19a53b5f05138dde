# Lints a built manual page: groff with every warning on must say nothing, the
# page must hold the sections a reader looks for, and its header must name
# the release and the release's date.
# cmake -DPAGE=... -DRELEASE="name version" -DSOURCE_DATE_EPOCH=... -P lint_man.cmake
# groff is looked for now, installed or removed since the build was
# configured; without it the test is skipped (its SKIP_REGULAR_EXPRESSION).
cmake_policy(SET CMP0109 NEW) # a program found must be executable
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff is not installed (Debian package groff): ${PAGE} not linted")
  return()
endif()
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE} RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE}: status ${status}\n${warnings}")
endif()
file(READ ${PAGE} text)
foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES NOTES)
  if(NOT text MATCHES "\n\\.SH \"?${section}\"?\n")
    message(FATAL_ERROR "${PAGE}: no section ${section}")
  endif()
endforeach()
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
string(TIMESTAMP date "%Y-%m-%d" UTC)
get_filename_component(name ${PAGE} NAME_WE)
string(TOUPPER ${name} name)
string(REGEX MATCH "^[^\n]*" header "${text}")
if(NOT header STREQUAL ".TH ${name} 1 ${date} \"${RELEASE}\" \"User Commands\"")
  message(FATAL_ERROR "${PAGE}: header\n  ${header}\nwant the release \"${RELEASE}\" and its date ${date}")
endif()
