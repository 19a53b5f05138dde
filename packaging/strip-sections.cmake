# Run by cpack once it has installed the files to pack, the programs already
# stripped of their symbols (CPACK_STRIP_FILES), and before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): the .comment and .note sections go too, as
# Debian's dh_strip takes them out of a package's programs. They name the
# compiler and serve nothing at run time; lintian -I tags them.
if(NOT CPACK_STRIP_SECTIONS_WITH)
  return()
endif()
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${programs})
  if(IS_SYMLINK ${program})
    continue()
  endif()
  execute_process(COMMAND ${CPACK_STRIP_SECTIONS_WITH} --remove-section=.comment --remove-section=.note ${program}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_STRIP_SECTIONS_WITH} ${program}: status ${status}\n${error}")
  endif()
endforeach()
