# Install rules and the package of the Windows build: cpack makes kalvet-<version>-win64.zip, one
# folder holding kalvet.exe, the README and the licence. The program needs nothing else.
install(TARGETS kalvet RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME kalvet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kalvet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line day book for short notes filed by date")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
include(CPack)
