# The installed tree (make install, cmake --install --prefix) and the Debian package
# made from it (make package). Where each part goes is in install_dirs.cmake.

install(TARGETS tolvane-launcher RUNTIME DESTINATION ${TOLVANE_INSTALL_GAMESDIR})
install(TARGETS tolvane RUNTIME DESTINATION ${TOLVANE_INSTALL_GAMELIBDIR})
install(TARGETS tolvane-bank tolvane-class RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/bnlvl34.dat ${PROJECT_BINARY_DIR}/bnlvl56.dat
              data/level34.txt data/level56.txt
        DESTINATION ${TOLVANE_INSTALL_GAMEDATADIR})
install(PROGRAMS tools/vendora DESTINATION ${TOLVANE_INSTALL_GAMEDATADIR})
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/tolvane.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# The manual pages and the menu entry name installed paths, so they are written for the
# prefix the tree is installed to.
# Section 8 is the class server's, installed when the server is built.
set(TOLVANE_MAN_SECTIONS 1 6)
if(TARGET tolvane_web_state)
  list(APPEND TOLVANE_MAN_SECTIONS 8)
endif()
set(TOLVANE_PACKAGE_RELEASE 1)
set(TOLVANE_PACKAGE_VERSION ${PROJECT_VERSION}-${TOLVANE_PACKAGE_RELEASE})
configure_file(packaging/installed_settings.cmake.in ${PROJECT_BINARY_DIR}/packaging/installed_settings.cmake @ONLY)
include(${PROJECT_BINARY_DIR}/packaging/installed_settings.cmake)
include(packaging/installed_texts.cmake)
# The build tree's copy, for the prefix configured: what the manual page test reads.
tolvane_write_installed_texts("${CMAKE_INSTALL_PREFIX}" "${PROJECT_BINARY_DIR}" OFF)
# Each install writes its texts into a directory of its own, named for where it installs
# to, and removes it after, so that installs from one build tree may run at once.
install(CODE "
  include(\"${PROJECT_BINARY_DIR}/packaging/installed_settings.cmake\")
  include(\"${PROJECT_SOURCE_DIR}/packaging/installed_texts.cmake\")
  string(MD5 where \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  string(RANDOM LENGTH 8 run)
  set(texts \"${PROJECT_BINARY_DIR}/packaging/installed-\${where}-\${run}\")
  file(REMOVE_RECURSE \"\${texts}\")
  tolvane_write_installed_texts(\"\${CMAKE_INSTALL_PREFIX}\" \"\${texts}\" ON)
  file(GLOB pages \"\${texts}/man/*.gz\")
  foreach(page \${pages})
    string(REGEX REPLACE \".*\\\\.([1-8])\\\\.gz$\" \"\\\\1\" section \"\${page}\")
    file(INSTALL \"\${page}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man\${section}\")
  endforeach()
  file(INSTALL \"\${texts}/tolvane.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/applications\")
  # The bank tool's page points at the full rules of a problem source.
  file(INSTALL \"\${texts}/problem-sources.md\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  file(REMOVE_RECURSE \"\${texts}\")
")

# The class server's systemd unit names the installed server and classes file, so it is
# made for the prefix installed to, after the server itself is installed: it names the
# server where the install put it (sbin/ or bin/).
if(TARGET tolvane_web_state)
  install(CODE "
    include(\"${PROJECT_BINARY_DIR}/packaging/installed_settings.cmake\")
    include(\"${PROJECT_SOURCE_DIR}/packaging/installed_texts.cmake\")
    string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" unit_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    tolvane_installed_path(server_dir \"\${unit_prefix}\" \"${CMAKE_INSTALL_BINDIR}\")
    tolvane_installed_path(sbin_dir \"\${unit_prefix}\" \"${CMAKE_INSTALL_SBINDIR}\")
    if(EXISTS \"\$ENV{DESTDIR}\${sbin_dir}/tolvane-web\")
      set(server_dir \"\${sbin_dir}\")
    endif()
    set(TOLVANE_WEB \"\${server_dir}/tolvane-web\")
    tolvane_sysconf_of(\"\${unit_prefix}\" sysconf)
    set(TOLVANE_CLASSES \"\${sysconf}/tolvane/web-classes\")
    set(unit \"\$ENV{DESTDIR}\${unit_prefix}/lib/systemd/system/tolvane-web.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/tools/web/tolvane-web.service\" \"\${unit}\" @ONLY)
    # An example classes file, which names no class until the school writes one in; one
    # that is there already is the school's and stays (the package's is a conffile).
    # The same for the server's settings, all commented out as shipped.
    foreach(example web-classes web.conf)
      if(EXISTS \"\$ENV{DESTDIR}\${sysconf}/tolvane/\${example}\")
        message(STATUS \"Keeping: \$ENV{DESTDIR}\${sysconf}/tolvane/\${example}\")
      else()
        file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/\${example}\" DESTINATION \"\${sysconf}/tolvane\")
      endif()
    endforeach()
  ")
  # dpkg keeps a school's own classes file and settings across upgrades.
  tolvane_sysconf_of(/usr package_sysconf)
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles
       "${package_sysconf}/tolvane/web-classes\n${package_sysconf}/tolvane/web.conf\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

# make package: a Debian package of the installed tree under /usr, with what only a
# Debian package holds (its changelog, its lintian overrides) added to CPack's staged
# tree, so that an install into a prefix never gets them.
configure_file(packaging/package_only.cmake.in ${PROJECT_BINARY_DIR}/packaging/package_only.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/package_only.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic word problems for children")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
A player signs in by name and solves word problems drawn from the bank of the
level chosen once (levels 3 - 4 or 5 - 6), with five tries and points for each
try, and ends on the level's Hall of Fame. It plays in an 80 x 25 colour
terminal, and several children can play at once from one shared class
directory. The package holds the game, its two problem banks with their
sources, tolvane-bank, which checks and builds problem banks, and
tolvane-class, which shows a teacher how the class is doing and mends a
child's record.

It also holds the class server tolvane-web, which lets the children of a
class play the real game from a web browser (a Chromebook or a tablet) with
the class's code and shows the teacher the class's report, with its systemd
unit and an example of its classes file.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TOLVANE_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menu entry opens the game in the system's terminal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm | x-terminal-emulator")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOLVANE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
include(CPack)
