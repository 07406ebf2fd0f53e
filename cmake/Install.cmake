# What `cmake --install` puts where a Debian user expects it; the Debian
# packages (debian/, scripts/package) take the same install and split it.
#
# Each program installs itself beside its add_executable (install(TARGETS));
# this file installs what the programs share: the bundled data, the desktop
# entry, the icons, the AppStream metainfo and the manual pages.

set(TS_DIST ${PROJECT_SOURCE_DIR}/dist)

# The bundled data, in TS_BUNDLED_DATADIR: the program reads it and copies it
# into the user's folder, never writes it (installed under /usr it is root's
# and read-only to users). Files a session left in data/ (the field, its
# temporary) are not bundled.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/
        DESTINATION ${TS_BUNDLED_DATADIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE
        PATTERN README.md EXCLUDE
        PATTERN qw EXCLUDE
        PATTERN .* EXCLUDE)

install(FILES ${TS_DIST}/terrain-sandbox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TS_DIST}/org.terrain_sandbox.terrain_sandbox.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TS_DIST}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual pages: the program's (section 6) and the field tool's (section 1).
set(TS_VERSION ${PROJECT_VERSION})
foreach(page terrain-sandbox.6 terrain-sandbox-field.1)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  configure_file(${TS_DIST}/${page} ${CMAKE_BINARY_DIR}/dist/${page} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/dist/${page}.gz
                     COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/dist/${page}
                             > ${CMAKE_BINARY_DIR}/dist/${page}.gz
                     DEPENDS ${CMAKE_BINARY_DIR}/dist/${page} VERBATIM)
  list(APPEND ts_man_pages ${CMAKE_BINARY_DIR}/dist/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/dist/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(ts_man_page ALL DEPENDS ${ts_man_pages})
