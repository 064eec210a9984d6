# The archive of the static build: cpack makes kalvet-<version>-linux-<processor>.tar.gz, one
# folder laid out as an installation prefix: the four programs in bin, the manual pages in share,
# the README, the licence and the copyright file in share/doc/kalvet. The programs carry their
# messages and need no other file of the system, so the folder runs wherever it is unpacked.
# Included by cmake/install.cmake once the programs, manual pages and documents are installed.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ)
include(CPack)
