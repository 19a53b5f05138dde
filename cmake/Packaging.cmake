# Packages made with CPack: a Debian package from a native Linux build
# (`cpack -G DEB`), a .zip of the programs, the HTML manual pages and a README
# from the Windows build (`cpack`, generator ZIP).
set(CPACK_PACKAGE_NAME eolmend-zeroscan)
set(CPACK_PACKAGE_VENDOR "eolmend and zeroscan maintainers")
set(CPACK_PACKAGE_CONTACT "eolmend and zeroscan maintainers <maintainers@users.noreply.c-seed-d0b2a8af.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "line-end repair and parser report verdicts")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "eolmend copies a text file and turns the CR CR LF that a second pass\n"
  "through a Windows text-mode stream makes of a line end back into CR LF.\n"
  "zeroscan reads the report of a parser and its conformance checker and\n"
  "tells by its exit status whether it counts zero parser errors, zero\n"
  "parser warnings and zero conformance checker errors.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Notepad and friends expect CR LF.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION ${TOOL_DOC_DIR})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  find_program(DPKG dpkg)
  if(DPKG)
    execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  # The programs need the C library alone; dpkg-shlibdeps, where present,
  # states the versions.
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
  endif()
endif()

include(CPack)
