# Where `cmake --install` and the packages put things: the usual tree on Unix
# (bin/, share/man/man1/), one flat folder on Windows, as a .zip unpacks.
if(WIN32)
  set(TOOL_BIN_DIR .)
  set(TOOL_DOC_DIR .)
else()
  include(GNUInstallDirs)
  set(TOOL_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(TOOL_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)
endif()
