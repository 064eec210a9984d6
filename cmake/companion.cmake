# The companion commands kalvet-export, kalvet-import and kalvet-sync, and their message catalogues.
# Included by the top CMakeLists.txt after kalvet_core and include(GNUInstallDirs).

# Messages are translated through gettext; in the GNU C library it is part of libc. A Windows
# build carries no catalogues: its messages are the English ones.
#
# The catalogues are looked up beside the programs as they are installed (bin/../share/locale),
# so that a package or another prefix finds its own, else where the build was configured to
# install them. KALVET_LOCALEDIR in the environment names the build tree's for the tests.
if(NOT WIN32)
  find_package(Intl REQUIRED)
  find_program(KALVET_MSGFMT msgfmt)
  file(RELATIVE_PATH KALVET_LOCALEDIR_FROM_BINDIR
       ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LOCALEDIR})
  target_compile_definitions(kalvet_core PRIVATE
    KALVET_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
    KALVET_LOCALEDIR_FROM_BINDIR="${KALVET_LOCALEDIR_FROM_BINDIR}")
  target_link_libraries(kalvet_core PUBLIC Intl::Intl)
endif()

add_library(kalvet_companion STATIC
  src/companion/book.cc
  src/companion/csv.cc
  src/companion/export.cc
  src/companion/export_csv.cc
  src/companion/export_ics.cc
  src/companion/export_json.cc
  src/companion/export_text.cc
  src/companion/content_line.cc
  src/companion/ics.cc
  src/companion/ics_event.cc
  src/companion/ics_reader.cc
  src/companion/incoming.cc
  src/companion/json_reader.cc
  src/companion/vcard_reader.cc
  src/companion/import.cc
  src/companion/import_csv.cc
  src/companion/import_report.cc
  src/companion/note_text.cc
  src/companion/options.cc
  src/companion/output.cc
  src/companion/sync.cc
  src/companion/sync_merge.cc
  src/companion/sync_state.cc
  src/companion/window.cc
)
target_link_libraries(kalvet_companion PUBLIC kalvet_core)
target_compile_options(kalvet_companion PRIVATE ${KALVET_WARNINGS} ${KALVET_PROGRAM_FLAGS})
target_compile_definitions(kalvet_companion PRIVATE KALVET_VERSION="${PROJECT_VERSION}")

foreach(command export import sync)
  add_executable(kalvet-${command} src/companion/${command}_main.cc)
  target_link_libraries(kalvet-${command} PRIVATE kalvet_companion)
  target_compile_options(kalvet-${command} PRIVATE ${KALVET_WARNINGS} ${KALVET_PROGRAM_FLAGS})
  target_link_options(kalvet-${command} PRIVATE -Wl,--as-needed ${KALVET_STATIC_LINK})
endforeach()
if(WIN32)
  install(TARGETS kalvet-export kalvet-import kalvet-sync RUNTIME DESTINATION .)
  return()
endif()
install(TARGETS kalvet-export kalvet-import kalvet-sync RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# po/LANGUAGE.po becomes locale/LANGUAGE/LC_MESSAGES/kalvet.mo in the build tree, laid out as
# installed under share/locale. Without msgfmt there are no catalogues, and the companions speak
# English whatever the locale.
set(KALVET_CATALOGUE_DIR ${CMAKE_BINARY_DIR}/locale)
set(kalvet_catalogues)
set(kalvet_languages ja)
if(NOT KALVET_MSGFMT)
  message(STATUS "msgfmt not found: the message catalogues are left out, kalvet-export and "
                 "kalvet-import speak English (Debian: gettext)")
  set(kalvet_languages)
endif()
foreach(language IN LISTS kalvet_languages)
  set(catalogue ${KALVET_CATALOGUE_DIR}/${language}/LC_MESSAGES/kalvet.mo)
  add_custom_command(
    OUTPUT ${catalogue}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KALVET_CATALOGUE_DIR}/${language}/LC_MESSAGES
    COMMAND ${KALVET_MSGFMT} --check -o ${catalogue} ${PROJECT_SOURCE_DIR}/po/${language}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
    COMMENT "Compiling the ${language} message catalogue"
    VERBATIM)
  list(APPEND kalvet_catalogues ${catalogue})
  install(FILES ${catalogue} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
add_custom_target(kalvet_catalogues ALL DEPENDS ${kalvet_catalogues})
