# Packages made with CPack: a Debian package from a native Linux build
# (`cpack -G DEB`), a .zip of the programs, the HTML manual pages, a README
# and the licence from the Windows build (`cpack`, generator ZIP). Both are
# reproducible: every file in them carries SOURCE_DATE_EPOCH as its time (see
# cmake/Reproducible.cmake), and cpack writes a SHA256SUMS file beside them.
#
# A release has one SHA256SUMS: the release and windows presets set
# PACKAGE_OUTPUT_DIR to the same folder, build/packages, and each cpack run
# adds its package's line to the file there and keeps the others'. Without
# it, cpack puts the packages into the folder it runs in.
set(PACKAGE_OUTPUT_DIR "" CACHE PATH "Folder for the packages and their SHA256SUMS (default: where cpack runs)")
if(PACKAGE_OUTPUT_DIR)
  cmake_path(ABSOLUTE_PATH PACKAGE_OUTPUT_DIR BASE_DIRECTORY ${PROJECT_BINARY_DIR} NORMALIZE
             OUTPUT_VARIABLE CPACK_OUTPUT_FILE_PREFIX)
endif()
set(CPACK_PACKAGE_NAME eolmend-zeroscan)
# The .deb's Maintainer field: a fork that publishes packages sets its own.
set(PACKAGE_MAINTAINER "eolmend and zeroscan maintainers <maintainers@eolmend-zeroscan.org>"
    CACHE STRING "The packages' maintainer, \"Name <address>\" (a fork names its own)")
set(CPACK_PACKAGE_VENDOR "eolmend and zeroscan maintainers")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "line-end repair and parser report verdicts")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "eolmend copies a text file and repairs the line ends that went through a\n"
  "Windows text-mode stream twice: where a CR stands before a line's last\n"
  "character, that CR becomes the line's end. On Linux the rule applies to\n"
  "the bytes, so CR CR LF becomes CR LF and a plain CR LF becomes LF; the\n"
  "Windows build reads and writes in text mode, and every line end comes out\n"
  "as CR LF there.\n"
  "zeroscan reads the report of a parser and its conformance checker and\n"
  "tells by its exit status whether it counts zero parser errors, zero\n"
  "parser warnings and zero conformance checker errors.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The programs go into both packages stripped; into the .deb without their
# .comment and .note sections too, as dh_strip leaves them.
set(CPACK_STRIP_FILES ON)
if(NOT WIN32)
  set(CPACK_STRIP_SECTIONS_WITH ${CMAKE_STRIP})
endif()
# Before cpack packs the files it has installed: every folder 755, whatever
# the umask of the one who packs, and the sections above stripped.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/folder-modes.cmake
                            ${PROJECT_SOURCE_DIR}/packaging/strip-sections.cmake)
# cpack reads this file when it starts: it sets SOURCE_DATE_EPOCH in cpack's
# environment, which CPack's archives take as the time of every file and
# mingw-w64's strip as the time in the header of each .exe.
set(CPACK_SOURCE_DATE_EPOCH ${SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-options.cmake)
# After cpack has made the packages: what in them depends on the packer
# rewritten (packaging/reproducible_package.py tells what), then SHA256SUMS
# beside them, to check a download with sha256sum -c.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_FOUND)
  message(WARNING "Python 3 not found (Debian package python3): cpack will fail and make no package; "
                  "the build and cmake --install do not need it")
endif()
set(CPACK_PYTHON_EXECUTABLE ${Python3_EXECUTABLE})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible-packages.cmake
                             ${PROJECT_SOURCE_DIR}/packaging/sha256sums.cmake)

# The licence's holder and text, for the Debian copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission .*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c)\" line before the licence text")
endif()
set(LICENSE_HOLDER "${CMAKE_MATCH_1}")
set(license_text "${CMAKE_MATCH_2}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The release's .zip is the Universal C Runtime build (the windows-ucrt
  # preset); one against msvcrt.dll says so in its name.
  if(WINDOWS_RUNTIME STREQUAL "ucrt")
    set(CPACK_SYSTEM_NAME win64)
    string(CONCAT WINDOWS_RUNTIME_TEXT
      "They use the Universal C Runtime (ucrtbase.dll), part of Windows 10\n"
      "and Windows 11; Windows Vista, 7, 8 and 8.1 get it from Windows Update\n"
      "(update KB2999226, \"Update for Universal C Runtime in Windows\").")
  else()
    set(CPACK_SYSTEM_NAME win64-msvcrt)
    string(CONCAT WINDOWS_RUNTIME_TEXT
      "They use msvcrt.dll, the C runtime that every Windows version carries.")
  endif()
  # NEWLINE_STYLE below ends the template's own lines, not those inside it.
  string(REPLACE "\n" "\r\n" WINDOWS_RUNTIME_TEXT "${WINDOWS_RUNTIME_TEXT}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Notepad and friends expect CR LF.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION ${TOOL_DOC_DIR})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The architecture of the programs: this machine's, or in a cross build the
  # one dpkg-architecture names for the compiler's target.
  if(CMAKE_CROSSCOMPILING)
    find_program(DPKG_ARCHITECTURE dpkg-architecture)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(DPKG_ARCHITECTURE AND target)
      execute_process(COMMAND ${DPKG_ARCHITECTURE} -t ${target} -qDEB_HOST_ARCH
                      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
    endif()
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      message(WARNING "No Debian architecture for the target \"${target}\": cpack -G DEB would be wrong")
    endif()
  else()
    find_program(DPKG dpkg)
    if(DPKG)
      execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  # The programs need the C library alone: dpkg-shlibdeps states the version
  # when cpack runs, from the programs it packs (packaging/cpack-options.cmake
  # falls back to a bare libc6 where it is missing).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # /usr/share/doc/eolmend-zeroscan: the licence as a machine-readable
  # Debian copyright file, the changelog compressed as Debian wants it and
  # signed by PACKAGE_MAINTAINER, and the examples.
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  # Its text as a field: every line indented, a blank line as " .".
  string(REPLACE "\n\n" "\n.\n" LICENSE_BODY "${license_text}")
  string(REPLACE "\n" "\n " LICENSE_BODY " ${LICENSE_BODY}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  find_program(GZIP gzip REQUIRED)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  # gzip -n: no name and no time in the header.
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${changelog} DESTINATION ${doc_dir})
  # The sample files and examples/in-a-test-suite/, where Debian users look.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/written-twice.txt ${PROJECT_SOURCE_DIR}/examples/report-clean.txt
                ${PROJECT_SOURCE_DIR}/examples/report-warnings.txt
          DESTINATION ${doc_dir}/examples)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/in-a-test-suite DESTINATION ${doc_dir}/examples
          PATTERN ".git*" EXCLUDE)
  # lintian's one false alarm about the hardening, and why it is one: for the
  # .deb alone. `cmake --install` leaves out a component EXCLUDE_FROM_ALL;
  # cpack installs everything else, then that component.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME}
          COMPONENT lintian EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                   "${PROJECT_BINARY_DIR};${PROJECT_NAME};lintian;/")
endif()

include(CPack)
