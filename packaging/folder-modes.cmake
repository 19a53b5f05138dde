# Run by cpack once it has installed the files to pack and before it packs
# them (CPACK_PRE_BUILD_SCRIPTS): every folder of the staging tree becomes
# 755. cpack and `cmake --install` create folders with the packer's umask, so
# a umask of 027 would otherwise give a package whose /usr/bin others cannot
# enter, and a different package for each umask.
# CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS does not do this: CMake makes
# the folders with those modes, but through mkdir, which the umask still
# masks (755 under a umask of 027 gives 750).
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${entries})
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    file(CHMOD ${entry} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                              WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
