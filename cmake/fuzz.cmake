# libFuzzer targets. The program's code is built a second time, as kalvet_instrumented, with
# coverage instrumentation and the sanitizers, from the very source lists of the layers' libraries.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KALVET_FUZZ needs clang++ (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(KALVET_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)

# The sources of the layers' libraries, from the platform up to the front end.
set(kalvet_instrumented_sources)
foreach(layer platform services store front)
  get_target_property(layer_dir kalvet_${layer} SOURCE_DIR)
  get_target_property(layer_sources kalvet_${layer} SOURCES)
  foreach(source IN LISTS layer_sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${layer_dir})
    list(APPEND kalvet_instrumented_sources ${source})
  endforeach()
endforeach()

add_library(kalvet_instrumented STATIC ${kalvet_instrumented_sources})
target_include_directories(kalvet_instrumented PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kalvet_instrumented PRIVATE kalvet_flags)
target_compile_options(kalvet_instrumented PRIVATE -fsanitize=fuzzer-no-link
                       ${KALVET_FUZZ_SANITIZERS})

# Each target links the instrumented layers; the CSV reader of kalvet-import, which takes any bytes
# a file may hold, is built into its own target from the companion's source.
set(csv_fuzzer_sources ${PROJECT_SOURCE_DIR}/src/companion/base/csv.cc)
# The readers of calendars, address books and JSON, and the writer of kalvet's own events.
set(calendar_fuzzer_sources)
foreach(source base/companion_report readers/content_line base/ics writers/ics_event
               readers/ics_dates readers/ics_reader readers/incoming readers/json_reader
               base/note_text base/options base/output readers/transliteration
               readers/transliteration_table readers/vcard_reader)
  list(APPEND calendar_fuzzer_sources ${PROJECT_SOURCE_DIR}/src/companion/${source}.cc)
endforeach()
foreach(fuzzer command_words_fuzzer add_text_fuzzer record_fuzzer csv_fuzzer calendar_fuzzer)
  add_executable(${fuzzer} fuzz/${fuzzer}.cc ${${fuzzer}_sources})
  target_link_libraries(${fuzzer} PRIVATE kalvet_instrumented)
  target_compile_options(${fuzzer} PRIVATE ${KALVET_WARNINGS} -fsanitize=fuzzer
                         ${KALVET_FUZZ_SANITIZERS})
  target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${fuzzer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
# kalvet's own events name the version that writes them.
target_compile_definitions(calendar_fuzzer PRIVATE KALVET_VERSION="${PROJECT_VERSION}")
