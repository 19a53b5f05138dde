# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS),
# before sha256sums.cmake: reproducible_package.py rewrites the parts of each
# .zip and .deb that depend on who packed them, and how.
# cpack goes on after a script's error and would still deliver the package it
# made, half done: a failure here removes it first, so that none is left.
function(fail why)
  file(REMOVE ${CPACK_PACKAGE_FILES})
  message(FATAL_ERROR "${why}; no package made")
endfunction()
if(NOT CPACK_PYTHON_EXECUTABLE)
  fail("Python 3 was not found when the build was configured, and it makes the packages reproducible: \
install it (Debian package python3), configure the build again and run cpack again")
endif()
execute_process(COMMAND ${CPACK_PYTHON_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/reproducible_package.py
                        ${CPACK_SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("reproducible_package.py ${CPACK_PACKAGE_FILES}: ${status}")
endif()
