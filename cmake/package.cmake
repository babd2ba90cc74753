# The Debian package: the layout of dist/ under /opt/quantivera (each build
# finds its Config/ and pictures beside it, as in the portable copy), desktop
# entries and icons, and dependencies taken from the libraries the programs
# actually link (dpkg-shlibdeps). scripts/package.sh runs cpack on a build.

set(QV_PREFIX opt/quantivera)

# Programs as targets, so cpack strips them; everything else as dist/ holds it.
install(TARGETS launcher RUNTIME DESTINATION ${QV_PREFIX})
install(TARGETS quantivera_a RUNTIME DESTINATION ${QV_PREFIX}/Krv)
install(TARGETS quantivera_b RUNTIME DESTINATION ${QV_PREFIX}/Rbq)
install(TARGETS quantivera_c RUNTIME DESTINATION ${QV_PREFIX}/Hzl)
install(TARGETS quantivera_sim RUNTIME DESTINATION ${QV_PREFIX}/tools)
install(DIRECTORY ${QV_DIST}/ DESTINATION ${QV_PREFIX}
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  PATTERN Quantivera EXCLUDE
  PATTERN Launcher EXCLUDE
  PATTERN quantivera-sim EXCLUDE
  PATTERN .keep EXCLUDE)

set(QV_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/linux)
foreach(entry quantivera-launcher quantivera-krv quantivera-rbq quantivera-hzl)
  install(FILES ${QV_PACKAGING}/${entry}.desktop DESTINATION usr/share/applications)
  install(FILES ${QV_PACKAGING}/icons/${entry}.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
endforeach()
install(FILES ${QV_PACKAGING}/lintian-overrides DESTINATION usr/share/lintian/overrides RENAME quantivera)
install(FILES ${QV_PACKAGING}/copyright DESTINATION usr/share/doc/quantivera)
# Debian wants the changelog compressed the same way every time (no name, no date).
execute_process(COMMAND gzip -9nc ${QV_PACKAGING}/changelog
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION usr/share/doc/quantivera)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quantivera)
set(CPACK_PACKAGE_VENDOR "Quantivera S.r.l.")
set(CPACK_PACKAGE_CONTACT "Quantivera S.r.l. <support@quantivera.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator suite for industrial weighing instruments")
set(CPACK_PACKAGE_DESCRIPTION
  "Quantivera configures load-cell transmitters and weight indicators that speak\n\
Modbus RTU over a serial line: identification, parameters, live weight,\n\
calibration, analogue output, hardware test, data logging, backup and\n\
restore. It installs a start screen, three configurator builds and a\n\
simulated instrument for training under /opt/quantivera.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quantivera.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins and the SVG picture plugins (libqt6svg6) at
# run time, where dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
