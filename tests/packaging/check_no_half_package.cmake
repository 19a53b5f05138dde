# cpack goes on after a post-build script fails: the script that makes the
# packages reproducible must remove a package it could not rewrite, and
# sha256sums.cmake must then write no line for it, so that no half package
# is left with or without its SHA256SUMS.
# cmake -DPACKAGING=DIR -DWORK=DIR -P check_no_half_package.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)
set(package ${WORK}/eolmend-zeroscan_1.0.0_amd64.deb)
file(WRITE ${package} "!<arch>\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DCPACK_PYTHON_EXECUTABLE= -DCPACK_SOURCE_DATE_EPOCH=0
                        -DCPACK_PACKAGE_FILES=${package} -P ${PACKAGING}/reproducible-packages.cmake
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(status EQUAL 0)
  message(FATAL_ERROR "reproducible-packages.cmake without Python 3: status 0")
endif()
if(NOT error MATCHES "Python 3 was not found.*no package made")
  message(FATAL_ERROR "reproducible-packages.cmake without Python 3 said: ${error}")
endif()
if(EXISTS ${package})
  message(FATAL_ERROR "reproducible-packages.cmake failed and left the package it did not rewrite")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DCPACK_OUTPUT_FILE_PREFIX=${WORK}/out -DCPACK_PACKAGE_FILES=${package}
                        -P ${PACKAGING}/sha256sums.cmake
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sha256sums.cmake after a removed package: status ${status}: ${error}")
endif()
if(EXISTS ${WORK}/out/SHA256SUMS)
  message(FATAL_ERROR "sha256sums.cmake wrote SHA256SUMS for a package that was removed")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "a package that cannot be made reproducible is removed, with no SHA256SUMS")
