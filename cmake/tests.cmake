# Unit tests link the shipped code; end-to-end tests drive build/kalvet on a pseudo-terminal.
set(KALVET_TEST_FLAGS ${KALVET_WARNINGS})
list(REMOVE_ITEM KALVET_TEST_FLAGS -Wold-style-cast -Wsign-conversion -Wconversion)

# The unit tests of the portable layers, the same for every system.
set(KALVET_PORTABLE_UNIT_TESTS
  src/run/numbers_test.cc
  src/run/console_test.cc
  src/front/command_test.cc
  src/store/add_test.cc
  src/store/regroup_test.cc
  src/store/delete_test.cc
)

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/tests-win32.cmake)
  return()
endif()

find_package(GTest REQUIRED)

# Same program with a file layer that fails one chosen system call on purpose (KALVET_FAULT).
add_executable(kalvet-fault tests/fault_main.cc)
target_link_libraries(kalvet-fault PRIVATE kalvet_core)
target_compile_options(kalvet-fault PRIVATE ${KALVET_TEST_FLAGS})

add_library(pty_harness STATIC tests/e2e/pty_harness.cc)
target_include_directories(pty_harness PUBLIC tests/e2e tests)
target_compile_options(pty_harness PRIVATE ${KALVET_TEST_FLAGS})
target_compile_definitions(pty_harness PUBLIC
  KALVET_BINARY="$<TARGET_FILE:kalvet>"
  KALVET_FAULT_BINARY="$<TARGET_FILE:kalvet-fault>")
target_link_libraries(pty_harness PUBLIC util)

add_executable(kalvet_unit_tests
  src/platform/key_decoder-posix_test.cc
  src/platform/file-posix_test.cc
  ${KALVET_PORTABLE_UNIT_TESTS}
  tests/support/command_words-posix.cc
)
target_include_directories(kalvet_unit_tests PRIVATE tests)
target_link_libraries(kalvet_unit_tests PRIVATE kalvet_core GTest::gtest GTest::gtest_main)
target_compile_options(kalvet_unit_tests PRIVATE ${KALVET_TEST_FLAGS})

add_executable(kalvet_e2e_tests
  tests/e2e/front_e2e_test.cc
  tests/e2e/store_e2e_test.cc
  tests/e2e/signal_e2e_test.cc
)
target_link_libraries(kalvet_e2e_tests PRIVATE pty_harness GTest::gtest GTest::gtest_main)
target_compile_options(kalvet_e2e_tests PRIVATE ${KALVET_TEST_FLAGS})
add_dependencies(kalvet_e2e_tests kalvet kalvet-fault)

# The Windows build against this one, run by tools/check once kalvet.exe is cross-built: it skips
# unless KALVET_WINDOWS_PROGRAM names kalvet.exe and wine is installed, so CTest leaves it out.
add_executable(kalvet_windows_e2e_tests tests/e2e/windows_e2e_test.cc)
target_link_libraries(kalvet_windows_e2e_tests PRIVATE pty_harness GTest::gtest GTest::gtest_main)
target_compile_options(kalvet_windows_e2e_tests PRIVATE ${KALVET_TEST_FLAGS})
add_dependencies(kalvet_windows_e2e_tests kalvet)

include(GoogleTest)
gtest_discover_tests(kalvet_unit_tests DISCOVERY_MODE PRE_TEST)
gtest_discover_tests(kalvet_e2e_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "e2e." PROPERTIES TIMEOUT 120)

# Long random sequences of adds and deletes through the real executable, checked against a model.
add_executable(kalvet_state_test tests/state_test.cc)
target_link_libraries(kalvet_state_test PRIVATE pty_harness GTest::gtest GTest::gtest_main)
target_compile_options(kalvet_state_test PRIVATE ${KALVET_TEST_FLAGS})
add_dependencies(kalvet_state_test kalvet)
gtest_discover_tests(kalvet_state_test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
