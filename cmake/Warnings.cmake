# Compiler warnings for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
