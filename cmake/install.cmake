# Install rules for the manual pages and documents, and the Debian package (cpack -G DEB).
# Included by the top CMakeLists.txt after install(TARGETS kalvet) and include(GNUInstallDirs); the
# package's name, version, vendor, summary, licence and stripping are set there, for both packages.

# Manual pages: English in man1, Japanese in ja/man1 under the same name, where man(1) finds it
# for a Japanese locale.
foreach(command kalvet kalvet-export kalvet-import kalvet-sync)
  install(FILES ${PROJECT_SOURCE_DIR}/man/${command}.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/${command}.ja.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1
          RENAME ${command}.1)
endforeach()

# Documents, in share/doc/kalvet: this guide and the copyright file, which is the licence with the header that a
# Debian package's /usr/share/doc/<package>/copyright carries; it is made from LICENSE at
# configure time so that the two never differ.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KALVET_LICENSE_TEXT)
file(WRITE ${PROJECT_BINARY_DIR}/copyright
     "kalvet ${PROJECT_VERSION}\n\n"
     "Copyright (c) 2026 the kalvet developers\n"
     "License: MIT (Expat)\n\n"
     "${KALVET_LICENSE_TEXT}")
install(FILES ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The static build is packed as a plain archive; the Debian package stays dynamically linked.
if(KALVET_STATIC_LINK)
  include(${PROJECT_SOURCE_DIR}/cmake/install-static.cmake)
  return()
endif()

# Packaging: what the Debian package adds to the fields that the top CMakeLists.txt sets. Without
# dpkg the package's architecture is unknown, and the package is left out.
find_program(KALVET_DPKG dpkg)
if(NOT KALVET_DPKG)
  message(STATUS "dpkg not found: the Debian package (cpack -G DEB) is left out")
  return()
endif()
set(CPACK_PACKAGE_CONTACT "kalvet developers <kalvet@example.invalid>")
# The long description, in lines of the width that dpkg shows; CPack indents each line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "kalvet keeps short notes filed under the days of the year, by month and\n"
  "day without a year. Each note carries a category letter (A, B or C), a\n"
  "year and up to 60 bytes of text, Japanese included. One run performs one\n"
  "command: create the data file, list a day, add a note, or delete one after\n"
  "a yes/no question.\n"
  ".\n"
  "The notes live in KALVET.DAT in the current directory, a file of 366 fixed\n"
  "day records that is byte-compatible with the MS-DOS kalvet. Messages are\n"
  "in Japanese and are converted to the terminal's character set.\n"
  ".\n"
  "kalvet-export writes the notes as text lines, CSV or iCalendar, for pipes,\n"
  "backups and calendar programs; kalvet-import adds the notes of a CSV text,\n"
  "all of them or none; kalvet-sync keeps the book and a calendar folder (as\n"
  "khal and vdirsyncer keep one) in step, both ways, for any CalDAV server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kalvet developers <kalvet@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # kalvet_1.0.0-1_<architecture>.deb

execute_process(COMMAND ${KALVET_DPKG} --print-architecture
                OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE KALVET_DPKG_RESULT)
if(NOT KALVET_DPKG_RESULT EQUAL 0)
  unset(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
endif()

# Once cpack has staged the installed files, debian-package.cmake does what Debian's packaging
# tools would: it compresses the manual pages, adds the changelog and the lintian overrides, and
# works out the C library dependency when dpkg-shlibdeps (dpkg-dev) is not installed.
find_program(KALVET_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(KALVET_GZIP gzip)
if(KALVET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_KALVET_GZIP ${KALVET_GZIP})
set(CPACK_KALVET_STRIP ${CMAKE_STRIP})
set(CPACK_KALVET_READELF ${CMAKE_READELF})
set(CPACK_KALVET_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_KALVET_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_KALVET_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_KALVET_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-package.cmake)

include(CPack)
