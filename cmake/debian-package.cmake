# Run by cpack once the installed files are staged, before it packs them (CPACK_PRE_BUILD_SCRIPTS).
# For the Debian package it does what Debian's packaging tools do to a staged tree: strips the
# compiler's .comment section from the programs, compresses the manual pages with gzip -9n (-n
# keeps the name and time out, so the same text gives the same bytes), adds the compressed
# changelog and the lintian overrides, and, without dpkg-shlibdeps, works out the libc6 version
# from the newest glibc symbol version that the programs need.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB programs ${root}/${CPACK_KALVET_BINDIR}/*)
set(doc ${root}/${CPACK_KALVET_DOCDIR})
if(NOT CPACK_KALVET_GZIP)
  message(FATAL_ERROR "gzip is needed to make the Debian package")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed")
  endif()
endfunction()

if(CPACK_KALVET_STRIP)
  foreach(each IN LISTS programs)
    run(${CPACK_KALVET_STRIP} --remove-section=.comment ${each})
  endforeach()
endif()

file(GLOB_RECURSE pages ${root}/${CPACK_KALVET_MANDIR}/*.[1-9])
foreach(page IN LISTS pages)
  run(${CPACK_KALVET_GZIP} -9n ${page})
endforeach()

file(MAKE_DIRECTORY ${doc})
execute_process(COMMAND ${CPACK_KALVET_GZIP} -9n -c ${CPACK_KALVET_PACKAGING}/changelog.Debian
                OUTPUT_FILE ${doc}/changelog.Debian.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${CPACK_KALVET_PACKAGING}/changelog.Debian")
endif()
file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_KALVET_PACKAGING}/lintian-overrides ${root}/share/lintian/overrides/kalvet)
file(CHMOD ${doc}/changelog.Debian.gz ${root}/share/lintian/overrides/kalvet
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  set(names)
  foreach(each IN LISTS programs)
    execute_process(COMMAND ${CPACK_KALVET_READELF} --version-info --wide ${each}
                    OUTPUT_VARIABLE versions RESULT_VARIABLE result)
    if(NOT CPACK_KALVET_READELF OR NOT result EQUAL 0)
      message(FATAL_ERROR "readelf (binutils) could not read the glibc versions of ${each}")
    endif()
    string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" found "${versions}")
    list(APPEND names ${found})
  endforeach()
  set(newest)
  foreach(name IN LISTS names)
    string(REPLACE "Name: GLIBC_" "" version ${name})
    if(NOT newest OR version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  if(NOT newest)
    message(FATAL_ERROR "the programs name no glibc symbol version")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
