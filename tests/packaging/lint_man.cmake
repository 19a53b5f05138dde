# Lints a manual page: groff with every warning on must say nothing, and the
# page must hold the sections a reader looks for.
# cmake -DGROFF=... -DPAGE=... -P lint_man.cmake
if(NOT GROFF)
  message(FATAL_ERROR "groff not found: install the Debian package groff")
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
