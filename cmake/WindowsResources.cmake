# Version information and application manifest of the Windows programs.
# add_windows_resources(TARGET DESCRIPTION) compiles one resource script per
# program, made from parsers/windows/code/os/resources/tool.rc.in, with
# the toolchain's windres and links it into the .exe. Elsewhere it does nothing.
if(WIN32)
  enable_language(RC)
endif()

set(WINDOWS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../parsers/windows/code/os/resources)
cmake_path(NORMAL_PATH WINDOWS_RESOURCES_DIR)

function(add_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  # Windows versions have four numbers: 1.2.3 becomes 1.2.3.0.
  string(REPLACE "." ";" numbers "${PROJECT_VERSION}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN numbers "," TOOL_VERSION_COMMAS)
  list(JOIN numbers "." TOOL_VERSION_DOTS)

  get_target_property(TOOL_NAME ${target} OUTPUT_NAME)
  if(NOT TOOL_NAME)
    set(TOOL_NAME ${target})
  endif()
  set(TOOL_DESCRIPTION "${description}")
  set(TOOL_MANIFEST ${WINDOWS_RESOURCES_DIR}/tool.manifest)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${WINDOWS_RESOURCES_DIR}/tool.rc.in ${script} @ONLY)
  # windres reads the manifest itself: rebuild when it changes.
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS ${TOOL_MANIFEST})
  target_sources(${target} PRIVATE ${script})
endfunction()
