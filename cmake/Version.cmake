# The version both programs print for --version: the project version, written
# into a header in the build tree. Link tool_version to include "version.h".
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/version.h
     CONTENT "// Generated from the CMake project version.
#ifndef TOOL_VERSION_H
#define TOOL_VERSION_H
#define TOOL_VERSION \"@PROJECT_VERSION@\"
#endif
" @ONLY)

add_library(tool_version INTERFACE)
target_include_directories(tool_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
