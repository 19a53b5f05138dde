# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). CPack's archives
# give every file the time in SOURCE_DATE_EPOCH when it is set: the one the
# build was configured with, so that the package follows the commit and not
# the clock.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
