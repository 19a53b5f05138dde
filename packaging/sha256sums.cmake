# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# writes SHA256SUMS into the folder the packages go to, in the form
# `sha256sum -c SHA256SUMS` reads. cpack runs it once per generator, and calls
# it before it copies the packages there, so it hashes them where they were
# made and keeps the lines of other packages still in that folder.
if(CPACK_OUTPUT_FILE_PREFIX)
  set(dir ${CPACK_OUTPUT_FILE_PREFIX})
else()
  set(dir ${CPACK_PACKAGE_DIRECTORY})
endif()
set(sums_file ${dir}/SHA256SUMS)

# A package the script before removed, having failed: no line for it, and
# the file as it was.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT EXISTS ${package})
    return()
  endif()
endforeach()

set(lines)
set(names)
foreach(package ${CPACK_PACKAGE_FILES})
  file(SHA256 ${package} hash)
  get_filename_component(name ${package} NAME)
  list(APPEND lines "${name}\t${hash}  ${name}")
  list(APPEND names ${name})
endforeach()
if(EXISTS ${sums_file})
  file(STRINGS ${sums_file} old_lines)
  foreach(line ${old_lines})
    if(line MATCHES "^[0-9a-f]+  (.+)$")
      set(name ${CMAKE_MATCH_1})
      list(FIND names "${name}" made)
      if(made EQUAL -1 AND EXISTS ${dir}/${name})
        list(APPEND lines "${name}\t${line}")
      endif()
    endif()
  endforeach()
endif()

# One line per package, by name.
list(SORT lines)
set(sums "")
foreach(line ${lines})
  string(REGEX REPLACE "^[^\t]*\t" "" line "${line}")
  string(APPEND sums "${line}\n")
endforeach()
file(WRITE ${sums_file} "${sums}")
message(STATUS "- checksums: ${sums_file}")
