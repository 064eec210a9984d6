# Install rules and the package of the Windows build: cpack makes kalvet-<version>-win64.zip, one
# folder holding the programs (kalvet.exe, and kalvet-export.exe, kalvet-import.exe and
# kalvet-sync.exe, installed by cmake/companion.cmake), the README and the licence. The programs need nothing else.
# The package's name, version, vendor, summary, licence and stripping are set by the top
# CMakeLists.txt, for both packages.
install(TARGETS kalvet RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
include(CPack)
