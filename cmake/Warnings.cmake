# Compiler warnings for every target of the project. WARNINGS_AS_ERRORS (off
# by default, on in every preset of CMakePresets.json) makes them fail the
# build: CI then stops at a new warning, and a packager's build with a newer
# compiler does not.
add_compile_options(-Wall -Wextra -Wpedantic)
if(WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
