# The companion commands kalvet-export, kalvet-import and kalvet-sync, and their message catalogues.
# Included by the top CMakeLists.txt after the layers' libraries below the companions and
# include(GNUInstallDirs).

# Messages are translated through gettext; in the GNU C library it is part of libc. A Windows
# build loads no catalogues: it carries them built in, as the static programs do.
#
# The catalogues are looked up beside the programs as they are installed (bin/../share/locale),
# so that a package or another prefix finds its own, and as the build tree holds them (locale/
# beside the programs), else where the build was configured to install them. KALVET_LOCALEDIR in
# the environment names another directory of them.
#
# po/LANGUAGE.po is also made into a table that every build carries
# (cmake/builtin-catalogues.cmake), chosen by the locale's name with no locale installed: the static
# programs and Windows speak from it alone, the others where the locale is not installed.
set(KALVET_CATALOGUE_DIR ${CMAKE_BINARY_DIR}/locale)
file(GLOB kalvet_po_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(kalvet_languages)
foreach(po IN LISTS kalvet_po_files)
  get_filename_component(language ${po} NAME_WE)
  list(APPEND kalvet_languages ${language})
endforeach()
if(NOT WIN32)
  find_package(Intl REQUIRED)
  find_program(KALVET_MSGFMT msgfmt)
  file(RELATIVE_PATH KALVET_LOCALEDIR_FROM_BINDIR
       ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LOCALEDIR})
  set(kalvet_program_dir ${CMAKE_BINARY_DIR})
  if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(kalvet_program_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
  file(RELATIVE_PATH KALVET_LOCALEDIR_IN_BUILD_TREE ${kalvet_program_dir} ${KALVET_CATALOGUE_DIR})
  target_compile_definitions(kalvet_platform PRIVATE
    KALVET_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
    KALVET_LOCALEDIR_FROM_BINDIR="${KALVET_LOCALEDIR_FROM_BINDIR}"
    KALVET_LOCALEDIR_IN_BUILD_TREE="${KALVET_LOCALEDIR_IN_BUILD_TREE}")
  target_link_libraries(kalvet_platform PUBLIC Intl::Intl)
endif()

# The table, in the build tree where a source would be in the source tree: a source of the
# platform layer.
set(kalvet_builtin_table ${CMAKE_BINARY_DIR}/src/platform/builtin_catalogues.cc)
add_custom_command(
  OUTPUT ${kalvet_builtin_table}
  COMMAND ${CMAKE_COMMAND} "-DLANGUAGES=${kalvet_languages}" -DPO_DIR=${PROJECT_SOURCE_DIR}/po
          -DOUTPUT=${kalvet_builtin_table} -P ${PROJECT_SOURCE_DIR}/cmake/builtin-catalogues.cmake
  DEPENDS ${kalvet_po_files} ${PROJECT_SOURCE_DIR}/cmake/builtin-catalogues.cmake
  COMMENT "Building the message catalogues into a table"
  VERBATIM)
target_sources(kalvet_platform PRIVATE src/platform/builtin_catalogue.cc ${kalvet_builtin_table})

add_library(kalvet_companion STATIC
  src/companion/base/book.cc
  src/companion/base/companion_report.cc
  src/companion/base/csv.cc
  src/companion/base/ics.cc
  src/companion/base/note_text.cc
  src/companion/base/options.cc
  src/companion/base/output.cc
  src/companion/readers/content_line.cc
  src/companion/readers/ics_dates.cc
  src/companion/readers/ics_reader.cc
  src/companion/readers/import_charset.cc
  src/companion/readers/import_csv.cc
  src/companion/readers/import_report.cc
  src/companion/readers/incoming.cc
  src/companion/readers/json_reader.cc
  src/companion/readers/transliteration.cc
  src/companion/readers/transliteration_table.cc
  src/companion/readers/vcard_reader.cc
  src/companion/writers/export_csv.cc
  src/companion/writers/export_ics.cc
  src/companion/writers/export_json.cc
  src/companion/writers/export_text.cc
  src/companion/writers/ics_event.cc
  src/companion/export/export.cc
  src/companion/import/import.cc
  src/companion/import/import_options.cc
  src/companion/sync/sync.cc
  src/companion/sync/sync_merge.cc
  src/companion/sync/sync_read.cc
  src/companion/sync/sync_state.cc
)
target_link_libraries(kalvet_companion PUBLIC kalvet_store PRIVATE kalvet_flags)
target_compile_definitions(kalvet_companion PRIVATE KALVET_VERSION="${PROJECT_VERSION}")

foreach(command export import sync)
  kalvet_program(kalvet-${command} src/companion/${command}/${command}_main.cc kalvet_companion)
endforeach()
if(WIN32)
  install(TARGETS kalvet-export kalvet-import kalvet-sync RUNTIME DESTINATION .)
  return()
endif()
install(TARGETS kalvet-export kalvet-import kalvet-sync RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# po/LANGUAGE.po becomes locale/LANGUAGE/LC_MESSAGES/kalvet.mo in the build tree, beside the
# programs, laid out as installed under share/locale. Without msgfmt there are none to load, and
# the companions speak English in every locale that is installed.
set(kalvet_catalogues)
if(KALVET_STATIC_LINK)
  # Built in: the static archive carries no catalogue.
  set(kalvet_languages)
elseif(NOT KALVET_MSGFMT)
  message(STATUS "msgfmt not found: the message catalogues are left out, the companions speak "
                 "English in the locales installed (Debian: gettext)")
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
