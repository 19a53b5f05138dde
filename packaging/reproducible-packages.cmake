# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS),
# before sha256sums.cmake: reproducible_package.py rewrites the parts of each
# .zip and .deb that depend on who packed them, and how.
if(NOT CPACK_PYTHON_EXECUTABLE)
  message(FATAL_ERROR "Python 3 was not found when the build was configured: "
                      "cannot make ${CPACK_PACKAGE_FILES} reproducible")
endif()
execute_process(COMMAND ${CPACK_PYTHON_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/reproducible_package.py
                        ${CPACK_SOURCE_DATE_EPOCH} ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "reproducible_package.py ${CPACK_PACKAGE_FILES}: ${status}")
endif()
