# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). CPack's archives
# give every file the time in SOURCE_DATE_EPOCH when it is set: the one the
# build was configured with, so that the package follows the commit and not
# the clock.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")

# The .deb's dependency is decided now, from the programs packed: with
# dpkg-shlibdeps (Debian package dpkg-dev) the C library's version they
# need, else the C library without a version, and cpack says so.
if(CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  cmake_policy(SET CMP0109 NEW) # a program found must be executable
  find_program(CPACK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT CPACK_DPKG_SHLIBDEPS)
    message(WARNING "dpkg-shlibdeps not found (Debian package dpkg-dev): the .deb depends on libc6 "
                    "with no version")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
  endif()
endif()
