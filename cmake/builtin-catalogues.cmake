# Writes the message catalogues of po/ as a C++ table, for the builds that load none at run time
# (the static ones): cmake -DOUTPUT=file.cc -DLANGUAGES="ja;..." -DPO_DIR=po -P this file.
#
# A catalogue holds every translated, non-fuzzy message of po/LANGUAGE.po. Its strings are the
# files' own C-escaped pieces, written as adjacent C++ literals, so nothing is decoded here. A PO
# file's semicolons, square brackets and backslashes would change how CMake splits its lines into
# a list; they are held as placeholders until the table is written.
cmake_minimum_required(VERSION 3.25)

set(semicolon "@KALVET_SEMICOLON@")
set(open_bracket "@KALVET_OPEN_BRACKET@")
set(close_bracket "@KALVET_CLOSE_BRACKET@")
set(backslash "@KALVET_BACKSLASH@")

set(table "// Generated from po/*.po by cmake/builtin-catalogues.cmake: do not edit.\n")
string(APPEND table "#include \"platform/builtin_catalogue.h\"\n\nnamespace {\n\n")
set(catalogues "")
foreach(language IN LISTS LANGUAGES)
  file(READ ${PO_DIR}/${language}.po content)
  string(REPLACE "\\" "${backslash}" content "${content}")
  string(REPLACE ";" "${semicolon}" content "${content}")
  string(REPLACE "[" "${open_bracket}" content "${content}")
  string(REPLACE "]" "${close_bracket}" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  list(APPEND lines "")  # the last entry ends like the others

  string(MAKE_C_IDENTIFIER "k_${language}" name)
  string(APPEND table "constexpr BuiltInMessage ${name}[] = {\n")
  set(count 0)
  set(field "")
  set(id "\"\"")
  set(text "\"\"")
  set(fuzzy FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#,.*fuzzy")
      set(fuzzy TRUE)
    elseif(line MATCHES "^(msgctxt|msgid_plural|msgstr\\[)")
      message(FATAL_ERROR "${language}.po: contexts and plural forms are not built in: ${line}")
    elseif(line MATCHES "^msgid (\".*\")$")
      set(field id)
      set(id "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^msgstr (\".*\")$")
      set(field text)
      set(text "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(\".*\")$" AND field)
      string(APPEND ${field} " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t\r]*$")
      # An entry ends: kept when it is a translated message (not the header, whose id is empty).
      if(NOT fuzzy AND NOT id MATCHES "^\"\"$" AND NOT text MATCHES "^\"\"$" AND field)
        string(APPEND table "    {${id},\n     ${text}},\n")
        math(EXPR count "${count} + 1")
      endif()
      set(field "")
      set(id "\"\"")
      set(text "\"\"")
      set(fuzzy FALSE)
    endif()
  endforeach()
  string(APPEND table "};\n\n")
  string(APPEND catalogues "    {\"${language}\", ${name}, ${count}},\n")
endforeach()
string(APPEND table "}  // namespace\n\n")
string(APPEND table "const BuiltInCatalogue kBuiltInCatalogues[] = {\n${catalogues}    {nullptr, nullptr, 0},\n};\n")

string(REPLACE "${semicolon}" ";" table "${table}")
string(REPLACE "${open_bracket}" "[" table "${table}")
string(REPLACE "${close_bracket}" "]" table "${table}")
string(REPLACE "${backslash}" "\\" table "${table}")
# Written only when it changes, so that a rebuild compiles it only then.
file(WRITE ${OUTPUT}.new "${table}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
