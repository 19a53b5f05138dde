# Runs one example of examples/in-a-test-suite/ as a user would, on a copy of
# its files: as shipped it must pass, and it must fail on a report that
# counts a parser warning, without the output to mend, and (where the
# example compares and checks fixtures) on an output that mends to other
# text and on a fixture with a CR CR LF, so an example that ignored a tool's
# verdict would not pass. The CTest example's JUnit file must hold the line
# that says why. check.cmd does not compare
# (Wine 8's fc always answers "same"): this script compares what it mended.
#   cmake -DEXAMPLE=ctest|make|cmd -DEOLMEND=... -DZEROSCAN=... -DSOURCE=DIR -DWORK=DIR
#         [-DGENERATOR=... -DMAKE_PROGRAM=...] [-DWINE=wine] -P check-in-a-test-suite.cmake
# The CTest example is configured with the generator of the build that runs
# it, which need not be make.
cmake_policy(SET CMP0109 NEW) # a program found must be executable
if(EXAMPLE STREQUAL "make")
  find_program(MAKE make)
  if(NOT MAKE)
    message("SKIPPED: make is not installed (Debian package make): the Makefile example did not run")
    return()
  endif()
endif()

set(cases "as shipped" "a report with a parser warning" "no output to mend")
if(NOT EXAMPLE STREQUAL "cmd")
  list(APPEND cases "an output that mends to other text" "a fixture with a CR CR LF")
endif()
set(number 0)
foreach(case IN LISTS cases)
  math(EXPR number "${number} + 1")
  set(dir ${WORK}/${number})
  file(REMOVE_RECURSE ${dir})
  file(COPY ${SOURCE}/ DESTINATION ${dir})
  if(number EQUAL 2)
    file(WRITE ${dir}/report.txt "Parsing page.html\r\n0 parser errors\r\n1 parser warnings\r\n")
  elseif(number EQUAL 3)
    file(REMOVE ${dir}/output.txt)
  elseif(number EQUAL 4)
    file(WRITE ${dir}/output.txt "id,name\r\r\n1,first\r\r\n2,third\r\r\n")
  elseif(number EQUAL 5)
    file(WRITE ${dir}/page.html "<!doctype html>\n<title>A page</title>\r\r\n")
  endif()

  if(EXAMPLE STREQUAL "ctest")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${GENERATOR}
                            -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DEOLMEND=${EOLMEND} -DZEROSCAN=${ZEROSCAN}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${case}: the CTest example does not configure:\n${out}")
    endif()
    execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${dir}/build --output-junit junit.xml
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # Where a check fails, the JUnit file says why, as the tool said it.
    set(why "")
    if(number EQUAL 2)
      set(why "report.txt:3: level 2 needs \"0 parser warnings\" here")
    elseif(number EQUAL 5)
      set(why "page.html:2: ends with CR CR LF, mended to CR LF")
    endif()
    if(why)
      file(READ ${dir}/build/junit.xml junit)
      string(REPLACE "&quot;" "\"" junit "${junit}")
      string(FIND "${junit}" "${why}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "ctest example, ${case}: junit.xml does not hold '${why}':\n${junit}")
      endif()
    endif()
  elseif(EXAMPLE STREQUAL "make")
    execute_process(COMMAND ${MAKE} EOLMEND=${EOLMEND} ZEROSCAN=${ZEROSCAN} check WORKING_DIRECTORY ${dir}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  elseif(EXAMPLE STREQUAL "cmd")
    # cmd finds the programs in the script's folder, as it would on Windows.
    file(COPY ${EOLMEND} ${ZEROSCAN} DESTINATION ${dir})
    execute_process(COMMAND ${WINE} cmd /c check.cmd WORKING_DIRECTORY ${dir}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # A second run where Wine failed to start one (WINE may be
    # tests/wine/once_more.py), said in the log.
    if(out MATCHES "RETRIED: [^\n]*")
      message("${CMAKE_MATCH_0}")
    endif()
  else()
    message(FATAL_ERROR "EXAMPLE must be ctest, make or cmd, not '${EXAMPLE}'")
  endif()

  if(number EQUAL 1)
    set(want 0)
  else()
    set(want "a failure")
  endif()
  if((number EQUAL 1) AND NOT (status EQUAL 0) OR NOT (number EQUAL 1) AND (status EQUAL 0 OR NOT status MATCHES "^[0-9]+$"))
    message(FATAL_ERROR "${EXAMPLE} example, ${case}: status ${status}, want ${want}\n${out}")
  endif()
  if(number EQUAL 1 AND EXAMPLE STREQUAL "cmd")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${dir}/mended.txt ${dir}/expected.txt
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "cmd example, ${case}: mended.txt differs from expected.txt")
    endif()
  endif()
  message("${EXAMPLE} example, ${case}: status ${status}")
endforeach()
file(REMOVE_RECURSE ${WORK})
