# The Windows unit tests, cross-built with the program and run under wine by CTest (the toolchain
# file names it as the emulator). GoogleTest is built from the sources that Debian's libgtest-dev
# installs, with the same cross compiler; nothing is downloaded. Start the prefix's wine server and
# services first (tools/check-windows does): services that a test starts keep its output open.
set(KALVET_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
if(NOT EXISTS ${KALVET_GTEST_SOURCE_DIR}/CMakeLists.txt AND KALVET_TESTS STREQUAL "AUTO")
  message(STATUS "No GoogleTest sources in ${KALVET_GTEST_SOURCE_DIR}: the tests are left out "
                 "(Debian: libgtest-dev)")
  return()
elseif(NOT EXISTS ${KALVET_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${KALVET_GTEST_SOURCE_DIR}: install libgtest-dev "
                      "or set KALVET_GTEST_SOURCE_DIR, or configure with -DKALVET_TESTS=OFF")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KALVET_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(kalvet_unit_tests
  src/platform/charset-win32_test.cc
  src/platform/file-win32_test.cc
  src/platform/file_names-win32_test.cc
  src/platform/file_identity-win32_test.cc
  src/platform/key_decoder-win32_test.cc
  src/platform/terminal-win32_test.cc
  src/platform/words-win32_test.cc
  ${KALVET_PORTABLE_UNIT_TESTS}
  tests/support/command_words-win32.cc
)
target_include_directories(kalvet_unit_tests PRIVATE tests)
target_link_libraries(kalvet_unit_tests PRIVATE kalvet_front kalvet_test_flags GTest::gtest
                      GTest::gtest_main)

# One run of the whole suite: each start of wine costs more than all the tests together.
add_test(NAME kalvet_unit_tests COMMAND kalvet_unit_tests)
