# What `cmake --install` puts where a Debian user expects it, and the .deb
# that CPack builds from the same install (scripts/package).
#
# Each program installs itself beside its add_executable (install(TARGETS));
# this file installs what the programs share: the bundled data, the desktop
# entry, the icons and the manual page. The package takes everything installed.

set(TS_DIST ${PROJECT_SOURCE_DIR}/dist)

# The bundled data: the program reads it and copies it into the user's folder,
# never writes it (installed under /usr it is root's and read-only to users).
# Files a session left in data/ (the field, its temporary) are not bundled.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/terrain-sandbox
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE
        PATTERN README.md EXCLUDE
        PATTERN qw EXCLUDE
        PATTERN .* EXCLUDE)

install(FILES ${TS_DIST}/terrain-sandbox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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

# The Debian package: terrain-sandbox_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terrain-sandbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Terrain Sandbox developers <terrain-sandbox@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "fly over a field of terrain, reshape it, pour water and put objects on it")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop program that shows a square height field in 3D (OpenGL) and lets
you fly over it, raise and lower the ground under a selection frame, pour
water that runs downhill, put objects on the field's cells, and save and load
the field in a folder of your own. terrain-sandbox-field turns elevation
rasters (GeoTIFF, SRTM HGT, ASCII grids, ...) into fields and back.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": the programs live in /usr/bin, where the desktop entry finds them.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps finds them; beside them
# what is loaded at run time: Mesa's drivers (the software renderer), the
# font the windows show for their captions (FreeSans) and a plain sans-serif.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri, fonts-freefont-ttf, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
