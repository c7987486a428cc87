# The documents every installation carries, and the packages CPack makes
# from an installation: in the build folder, `cpack -G DEB` gives
# kelvane_<version>_<arch>.deb (a Linux build) and `cpack -G ZIP`
# kelvane-<version>-win64.zip (the Windows build).
set(KELVANE_MAINTAINER "The Kelvane developers <kelvane@example.org>")

if(WIN32)
  # The zip: kelvane.exe (installed beside these by the top-level rules),
  # the README, the format guide and the licence, in one folder.
  install(FILES README.md docs/formats.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(FILES README.md docs/formats.md docs/architecture.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # A Debian package's doc folder holds the licence as a machine-readable
  # copyright file and the change log, both gzipped where Debian wants it.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(STRIP "${licence}" licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${PROJECT_BINARY_DIR}/package/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: kelvane\n"
       "Upstream-Contact: ${KELVANE_MAINTAINER}\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026 The Kelvane developers\n"
       "License: Expat\n"
       " ${licence}\n")
  install(FILES ${PROJECT_BINARY_DIR}/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The change log's latest entry must name this version.
  file(STRINGS ${PROJECT_SOURCE_DIR}/docs/package/changelog changelog_top LIMIT_COUNT 1)
  if(NOT changelog_top MATCHES "^kelvane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "docs/package/changelog: its first entry is not for version ${PROJECT_VERSION}: "
                        "add an entry for the version in project()")
  endif()
  if(KELVANE_GZIP)
    configure_file(${PROJECT_SOURCE_DIR}/docs/package/changelog ${PROJECT_BINARY_DIR}/package/changelog COPYONLY)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
      COMMAND ${KELVANE_GZIP} -9 -n -k -f ${PROJECT_BINARY_DIR}/package/changelog
      DEPENDS ${PROJECT_BINARY_DIR}/package/changelog)
    add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
    install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The archive script runs the sites side by side on GNU parallel where it
  # is installed, and on xargs otherwise.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS parallel)
  # The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the
  # long description below it.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "kelvane converts a day of binary radar wind profiler data (moments or\n"
      "spectra, with a RASS mode) into per-day wind and RASS text files with a\n"
      "beam index in every wind record. kelvane-netcdf writes the same dwells as\n"
      "CF-1.8 NetCDF-4 files that join across days, convert_archive.sh converts\n"
      "whole archives site by site, and make_sample_day writes a sample day.")
endif()

set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VENDOR "The Kelvane developers")
set(CPACK_PACKAGE_CONTACT "${KELVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "radar wind profiler data converters")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Folders of the package as Debian has them (rwxr-xr-x), whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only what the install rules name goes into a package (not the tests').
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
