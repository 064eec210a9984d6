# libFuzzer targets. The program's code is built a second time, as kalvet_core_fuzz, with coverage
# instrumentation and the sanitizers, from the very source list of kalvet_core.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KALVET_FUZZ needs clang++ (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(KALVET_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

get_target_property(kalvet_core_dir kalvet_core SOURCE_DIR)
get_target_property(kalvet_core_relative_sources kalvet_core SOURCES)
set(kalvet_core_sources)
foreach(source IN LISTS kalvet_core_relative_sources)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${kalvet_core_dir})
  list(APPEND kalvet_core_sources ${source})
endforeach()

add_library(kalvet_core_fuzz STATIC ${kalvet_core_sources})
target_include_directories(kalvet_core_fuzz PUBLIC ${kalvet_core_dir}/src)
target_compile_options(kalvet_core_fuzz PRIVATE ${KALVET_WARNINGS} ${KALVET_PROGRAM_FLAGS}
                       -fsanitize=fuzzer-no-link ${KALVET_FUZZ_SANITIZERS})

# Each target links the instrumented core; the CSV reader of kalvet-import, which takes any bytes
# a file may hold, is built into its own target from the companion's source.
set(csv_fuzzer_sources ${kalvet_core_dir}/src/companion/csv.cc)
# The readers of calendars, address books and JSON, and the writer of kalvet's own events.
set(calendar_fuzzer_sources)
foreach(source content_line ics ics_event ics_reader incoming json_reader note_text options
               output vcard_reader)
  list(APPEND calendar_fuzzer_sources ${kalvet_core_dir}/src/companion/${source}.cc)
endforeach()
foreach(fuzzer command_words_fuzzer add_text_fuzzer record_fuzzer csv_fuzzer calendar_fuzzer)
  add_executable(${fuzzer} fuzz/${fuzzer}.cc ${${fuzzer}_sources})
  target_link_libraries(${fuzzer} PRIVATE kalvet_core_fuzz)
  target_compile_options(${fuzzer} PRIVATE ${KALVET_WARNINGS} -fsanitize=fuzzer
                         ${KALVET_FUZZ_SANITIZERS})
  target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${fuzzer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
