# Unit tests link the shipped code; end-to-end tests drive build/kalvet on a pseudo-terminal.
# The tests' compile flags: the program's warnings but those about casts and conversions.
set(kalvet_test_warnings ${KALVET_WARNINGS})
list(REMOVE_ITEM kalvet_test_warnings -Wold-style-cast -Wsign-conversion -Wconversion)
add_library(kalvet_test_flags INTERFACE)
target_compile_options(kalvet_test_flags INTERFACE ${kalvet_test_warnings})

# The unit tests of the portable layers, the same for every system.
set(KALVET_PORTABLE_UNIT_TESTS
  src/services/numbers_test.cc
  src/services/console_test.cc
  src/front/command_test.cc
  src/store/add_test.cc
  src/store/regroup_test.cc
  src/store/delete_test.cc
  src/store/window_test.cc
  src/front/delete_test.cc
  src/store/crc32_test.cc
  src/store/day_book_file_test.cc
  src/platform/builtin_catalogue_test.cc
)

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/tests-win32.cmake)
  return()
endif()

find_package(GTest QUIET)
if(NOT GTest_FOUND)
  if(KALVET_TESTS STREQUAL "AUTO")
    message(STATUS "GoogleTest not found: the tests are left out (Debian: libgtest-dev)")
    return()
  endif()
  # The leading space keeps CMake from wrapping the message: it stays one line.
  message(FATAL_ERROR " GoogleTest not found: install libgtest-dev, or configure with -DKALVET_TESTS=OFF to build kalvet without its tests")
endif()

# A program with a file layer that fails one chosen system call on purpose (KALVET_FAULT): kalvet
# itself, linked with the front layer, or the companion that the definition names
# (tests/fault_main.cc), linked with the companion layer.
function(kalvet_fault_program name library)
  add_executable(${name} tests/fault_main.cc)
  target_link_libraries(${name} PRIVATE ${library} kalvet_test_flags)
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()

kalvet_fault_program(kalvet-fault kalvet_front)

# The harness that runs the built programs, which it knows by these paths; the companion targets
# come from cmake/companion.cmake, included before this file.
add_library(pty_harness STATIC
  tests/e2e/pty_harness.cc
  tests/e2e/pty_launch.cc
  tests/e2e/test_files.cc
  tests/e2e/japanese_locales.cc)
target_include_directories(pty_harness PUBLIC tests/e2e tests)
target_compile_definitions(pty_harness PUBLIC
  KALVET_BINARY="$<TARGET_FILE:kalvet>"
  KALVET_FAULT_BINARY="$<TARGET_FILE:kalvet-fault>"
  KALVET_EXPORT_BINARY="$<TARGET_FILE:kalvet-export>"
  KALVET_IMPORT_BINARY="$<TARGET_FILE:kalvet-import>")
target_link_libraries(pty_harness PUBLIC util PRIVATE kalvet_test_flags)
if(KALVET_STATIC_LINK)
  target_compile_definitions(pty_harness PUBLIC KALVET_STATIC)
endif()

# A GoogleTest executable that drives the programs it depends on through the harness.
function(kalvet_harness_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE pty_harness GTest::gtest GTest::gtest_main kalvet_test_flags)
  add_dependencies(${name} ${arg_DEPENDS})
endfunction()

add_executable(kalvet_unit_tests
  src/platform/key_decoder-posix_test.cc
  src/platform/file-posix_test.cc
  src/platform/file_names-posix_test.cc
  src/platform/cp932_table_test.cc
  src/companion/readers/transliteration_test.cc
  src/platform/eucjp_table_test.cc
  ${KALVET_PORTABLE_UNIT_TESTS}
  tests/support/command_words-posix.cc
  src/companion/base/companion_report_test.cc
  src/companion/base/csv_test.cc
  src/companion/readers/import_csv_test.cc
  src/companion/base/ics_test.cc
  src/companion/writers/ics_event_test.cc
  src/companion/readers/content_line_test.cc
  src/companion/readers/ics_reader_test.cc
  src/companion/readers/vcard_reader_test.cc
  src/companion/base/note_text_test.cc
  src/companion/sync/sync_merge_test.cc
  src/companion/sync/sync_state_test.cc
)
target_include_directories(kalvet_unit_tests PRIVATE tests)
target_link_libraries(kalvet_unit_tests PRIVATE kalvet_front kalvet_companion kalvet_test_flags
                      GTest::gtest GTest::gtest_main)

kalvet_harness_test(kalvet_e2e_tests
  SOURCES
    tests/e2e/front_e2e_test.cc
    tests/e2e/store_session_e2e_test.cc
    tests/e2e/store_listing_e2e_test.cc
    tests/e2e/store_file_failures_e2e_test.cc
    tests/e2e/store_injected_faults_e2e_test.cc
    tests/e2e/signal_e2e_test.cc
    tests/e2e/journal_crash_e2e_test.cc
    tests/e2e/journal_repair_e2e_test.cc
    tests/e2e/journal_place_e2e_test.cc
    tests/e2e/journal_two_users_e2e_test.cc
    tests/e2e/shared_folder_e2e_test.cc
  DEPENDS kalvet kalvet-fault kalvet-export kalvet-import)

# The Windows build against this one, run by tools/check once kalvet.exe is cross-built: it skips
# unless KALVET_WINDOWS_PROGRAM names kalvet.exe and wine is installed, so CTest leaves it out.
kalvet_harness_test(kalvet_windows_e2e_tests
  SOURCES
    tests/e2e/windows_e2e_test.cc
    tests/e2e/windows_companions_e2e_test.cc
    tests/e2e/windows_journal_e2e_test.cc
  DEPENDS kalvet kalvet-fault kalvet-export kalvet-import kalvet-sync)
target_compile_definitions(kalvet_windows_e2e_tests PRIVATE
  KALVET_SYNC_BINARY="$<TARGET_FILE:kalvet-sync>")

include(GoogleTest)
gtest_discover_tests(kalvet_unit_tests DISCOVERY_MODE PRE_TEST)
# The limit is for a run that hangs: the power-loss enumeration takes about 90 s under the
# sanitizers while the other builds load the machine.
gtest_discover_tests(kalvet_e2e_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "e2e."
                     TEST_FILTER "-TwoUsers.*" PROPERTIES TIMEOUT 300)
# Two users sharing a folder: as root, or for another user as root of a user namespace with the
# user's subordinate ids (tools/with-other-users).
add_test(NAME e2e.TwoUsers
         COMMAND ${PROJECT_SOURCE_DIR}/tools/with-other-users $<TARGET_FILE:kalvet_e2e_tests>
                 --gtest_filter=TwoUsers.*)
set_tests_properties(e2e.TwoUsers PROPERTIES TIMEOUT 240 COST 200)

# Long random sequences of adds and deletes through the real executable, checked against a model.
kalvet_harness_test(kalvet_state_test
  SOURCES tests/state_test.cc
  DEPENDS kalvet)
# The longest test: a high cost makes a parallel ctest start it first.
gtest_discover_tests(kalvet_state_test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120 COST 1000)

# SIGKILL at random instants of real adds and deletes: no day may be left torn. A few hundred rounds
# here; bench/torture runs thousands.
add_executable(kalvet-torture tests/torture_main.cc)
target_link_libraries(kalvet-torture PRIVATE pty_harness kalvet_test_flags)
add_dependencies(kalvet-torture kalvet)
add_test(NAME torture COMMAND kalvet-torture --runs=300)
set_tests_properties(torture PROPERTIES TIMEOUT 300 COST 500)

# kalvet-import with the same failing file layer.
kalvet_fault_program(kalvet-import-fault kalvet_companion KALVET_FAULT_IMPORT)

# kalvet-export and kalvet-import through their executables, with kalvet making the books.
kalvet_harness_test(kalvet_companion_e2e_tests
  SOURCES
    tests/e2e/export_formats_e2e_test.cc
    tests/e2e/export_ics_e2e_test.cc
    tests/e2e/export_days_e2e_test.cc
    tests/e2e/export_charsets_e2e_test.cc
    tests/e2e/export_messages_e2e_test.cc
    tests/e2e/export_failures_e2e_test.cc
    tests/e2e/import_round_trip_e2e_test.cc
    tests/e2e/import_adds_e2e_test.cc
    tests/e2e/import_merge_e2e_test.cc
    tests/e2e/import_refusals_e2e_test.cc
    tests/e2e/import_lock_and_faults_e2e_test.cc
    tests/e2e/import_formats_e2e_test.cc
  DEPENDS kalvet kalvet-export kalvet-import kalvet-import-fault kalvet_catalogues)
target_compile_definitions(kalvet_companion_e2e_tests PRIVATE
  KALVET_IMPORT_FAULT_BINARY="$<TARGET_FILE:kalvet-import-fault>"
  KALVET_CATALOGUE_DIR="${KALVET_CATALOGUE_DIR}"
  KALVET_HAVE_CATALOGUES=$<OR:$<BOOL:${KALVET_MSGFMT}>,$<BOOL:${KALVET_STATIC_LINK}>>)
gtest_discover_tests(kalvet_companion_e2e_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "e2e."
                     PROPERTIES TIMEOUT 120)

# kalvet-sync with the same failing file layer, and its end-to-end tests: through a real CalDAV
# server (Radicale, Debian: radicale) and vdirsyncer (Debian: vdirsyncer), and killed at every
# system call of a sync.
kalvet_fault_program(kalvet-sync-fault kalvet_companion KALVET_FAULT_SYNC)
kalvet_harness_test(kalvet_sync_e2e_tests
  SOURCES
    tests/e2e/sync_e2e_test.cc
    tests/e2e/sync_fault_e2e_test.cc
    tests/e2e/sync_refusals_e2e_test.cc
    tests/e2e/sync_shared_e2e_test.cc
    tests/e2e/sync_two_users_e2e_test.cc
  DEPENDS kalvet kalvet-fault kalvet-sync kalvet-sync-fault kalvet-import)
target_compile_definitions(kalvet_sync_e2e_tests PRIVATE
  KALVET_SYNC_BINARY="$<TARGET_FILE:kalvet-sync>"
  KALVET_SYNC_FAULT_BINARY="$<TARGET_FILE:kalvet-sync-fault>"
  KALVET_CATALOGUE_DIR="${KALVET_CATALOGUE_DIR}")
# Long under the sanitizers (a sync killed at each of its some 780 calls): a high cost makes a
# parallel ctest start them early; only a run that hangs reaches the timeout.
gtest_discover_tests(kalvet_sync_e2e_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "e2e."
                     TEST_FILTER "-SyncTwoUsers.*:FullDisk.*" PROPERTIES TIMEOUT 600 COST 900)
# A calendar folder that two users share, as the book's folder above; and a full disk, a small
# file system in a mount namespace, which the root of a user namespace may mount too.
add_test(NAME e2e.SyncTwoUsers
         COMMAND ${PROJECT_SOURCE_DIR}/tools/with-other-users $<TARGET_FILE:kalvet_sync_e2e_tests>
                 --gtest_filter=SyncTwoUsers.*:FullDisk.*)
set_tests_properties(e2e.SyncTwoUsers PROPERTIES TIMEOUT 240 COST 200)

# Real consumers of the export's output: Python's icalendar with dateutil, vobject, the khal
# calendar, Python's csv and json modules and jq (Debian: python3-icalendar, python3-dateutil,
# python3-vobject, khal, jq). Debian's Python modules load in the system's python3, which need not
# be the first on the PATH. A consumer or producer that is missing makes its test skip (status 77)
# with a message saying so.
find_program(KALVET_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KALVET_PYTHON python3)
if(KALVET_PYTHON)
  foreach(consumer icalendar vobject khal calcurse csv json)
    add_test(NAME consumers.${consumer}
             COMMAND ${KALVET_PYTHON} ${PROJECT_SOURCE_DIR}/tests/consumers/consumers_test.py
                     ${consumer} $<TARGET_FILE:kalvet> $<TARGET_FILE:kalvet-export>
                     $<TARGET_FILE:kalvet-import>)
    set_tests_properties(consumers.${consumer} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
  # Real producers of what the import reads: calcurse, khal and vobject write their own, and the
  # other cases are files in the manner of a web calendar, a mail client and a CardDAV server;
  # "files" reads tests/producers/files, cut from what phones and mail programs write.
  foreach(producer web-calendar mail-client calcurse khal vcard3 vcard4 files)
    add_test(NAME producers.${producer}
             COMMAND ${KALVET_PYTHON} ${PROJECT_SOURCE_DIR}/tests/producers/producers_test.py
                     ${producer} $<TARGET_FILE:kalvet> $<TARGET_FILE:kalvet-import>
                     $<TARGET_FILE:kalvet-export>)
    set_tests_properties(producers.${producer} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
else()
  message(STATUS "python3 not found: the tests of the companions' consumers and producers are left out")
endif()
