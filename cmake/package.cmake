# The Debian package: the layout of dist/ under /opt/quantivera (each build
# finds its Config/ and pictures beside it, as in the portable copy), a
# command on PATH and a man page for every program, desktop entries, icons
# and AppStream metainfo, and dependencies taken from the libraries the
# programs actually link (dpkg-shlibdeps). scripts/package.sh runs cpack on
# a build.

set(QV_PREFIX opt/quantivera)
set(QV_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/linux)

# The programs: target, folder under /opt/quantivera, command in /usr/bin.
# A program added here needs its man page, packaging/linux/man/<command>.1.
set(QV_PACKAGE_PROGRAMS
  "launcher|.|quantivera-launcher"
  "quantivera_a|Krv|quantivera-a"
  "quantivera_b|Rbq|quantivera-b"
  "quantivera_c|Hzl|quantivera-c"
  "quantivera_sim|tools|quantivera-sim"
  "quantivera_cli|tools|quantivera-cli")

# Each window shows its menu entry's picture (src/desktop/desktop_identity.h).
foreach(gui launcher quantivera_a quantivera_b quantivera_c)
  target_sources(${gui} PRIVATE ${QV_PACKAGING}/icons/desktop_icons.qrc)
endforeach()

set(QV_LINKS ${CMAKE_BINARY_DIR}/package-links)
set(QV_MAN ${CMAKE_BINARY_DIR}/package-man)
file(MAKE_DIRECTORY ${QV_LINKS} ${QV_MAN})
set(QV_PROGRAM_FILES)
foreach(entry IN LISTS QV_PACKAGE_PROGRAMS)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 folder)
  list(GET entry 2 command)
  get_target_property(file ${target} OUTPUT_NAME)
  list(APPEND QV_PROGRAM_FILES ${file})
  if(folder STREQUAL ".")
    set(dest ${QV_PREFIX})
  else()
    set(dest ${QV_PREFIX}/${folder})
  endif()
  # Programs as targets, so cpack strips them.
  install(TARGETS ${target} RUNTIME DESTINATION ${dest})
  # The command is a link: the program still finds its files beside itself.
  file(CREATE_LINK /${dest}/${file} ${QV_LINKS}/${command} SYMBOLIC)
  install(FILES ${QV_LINKS}/${command} DESTINATION usr/bin)
  set(page ${QV_PACKAGING}/man/${command}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${command} has no man page: write ${page}")
  endif()
  # Debian wants man pages compressed the same way every time (no name, no date).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  execute_process(COMMAND gzip -9nc ${page} OUTPUT_FILE ${QV_MAN}/${command}.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${QV_MAN}/${command}.1.gz DESTINATION usr/share/man/man1)
endforeach()

# Everything else as dist/ holds it, without the programs installed above.
set(QV_EXCLUDES)
foreach(file IN LISTS QV_PROGRAM_FILES)
  list(APPEND QV_EXCLUDES PATTERN ${file} EXCLUDE)
endforeach()
install(DIRECTORY ${QV_DIST}/ DESTINATION ${QV_PREFIX}
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  ${QV_EXCLUDES}
  PATTERN .keep EXCLUDE)

foreach(entry quantivera-launcher quantivera-krv quantivera-rbq quantivera-hzl)
  install(FILES ${QV_PACKAGING}/${entry}.desktop DESTINATION usr/share/applications)
  install(FILES ${QV_PACKAGING}/icons/${entry}.svg DESTINATION usr/share/icons/hicolor/scalable/apps)
endforeach()
install(FILES ${QV_PACKAGING}/com.quantivera.quantivera.metainfo.xml DESTINATION usr/share/metainfo)
install(FILES ${QV_PACKAGING}/lintian-overrides DESTINATION usr/share/lintian/overrides RENAME quantivera)
install(FILES ${QV_PACKAGING}/copyright DESTINATION usr/share/doc/quantivera)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_PACKAGING}/changelog)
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
simulated instrument for training under /opt/quantivera, with the commands\n\
quantivera-launcher, quantivera-a, quantivera-b, quantivera-c,\n\
quantivera-sim and quantivera-cli.")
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
