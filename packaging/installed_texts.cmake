# The texts that name installed paths: the manual pages and the menu entry. They are
# made twice: at configure time into the build tree, for the prefix configured, and at
# install time for the prefix installed to (cmake --install --prefix, or /usr for the
# package), so a page never names a directory the tree lacks. The Debian changelog is
# the package's alone (package_only.cmake.in).
# Needs the settings of installed_settings.cmake (made at configure time).

# The system's configuration directory of a prefix, by GNUInstallDirs' rule, which
# tools/common/installed_tree.cpp keeps as well: /etc for /usr, /etc/opt/NAME for
# /opt/NAME, else etc under the prefix.
function(tolvane_sysconf_of prefix result)
  if(IS_ABSOLUTE "${TOLVANE_SYSCONFDIR}")
    set(dir "${TOLVANE_SYSCONFDIR}")
  elseif(prefix STREQUAL "/" OR prefix STREQUAL "/usr")
    set(dir "/${TOLVANE_SYSCONFDIR}")
  elseif(prefix MATCHES "^/opt/(.*)")
    set(dir "/${TOLVANE_SYSCONFDIR}/opt/${CMAKE_MATCH_1}")
  else()
    set(dir "${prefix}/${TOLVANE_SYSCONFDIR}")
  endif()
  set(${result} "${dir}" PARENT_SCOPE)
endfunction()

# Sets NAME (as written in a menu entry) and NAME_ROFF (as written in a manual page:
# never hyphenated, each hyphen a minus so it is typed as shown) to the absolute path
# of dir under prefix.
macro(tolvane_installed_path name prefix dir)
  if(IS_ABSOLUTE "${dir}")
    set(${name} "${dir}")
  else()
    set(${name} "${prefix}/${dir}")
  endif()
  string(REPLACE "-" "\\-" ${name}_ROFF "${${name}}")
  set(${name}_ROFF "\\%${${name}_ROFF}")
endmacro()

# The rules of a problem source, data/README.md, as the installed documentation: the
# sources are where the tree put them and the bank tool's page is the installed one.
# Reads TOLVANE_DATA_PATH. A text it no longer finds stops the build, so the installed
# copy never keeps pointing into a build tree.
function(tolvane_write_problem_rules out_file)
  file(READ "${TOLVANE_SOURCE_DIR}/data/README.md" rules)
  set(changes
    "written in one plain UTF-8 text file here, and the build turns\nit into the bank file"
    "written in one plain UTF-8 text file, in ${TOLVANE_DATA_PATH} for the\nbanks that come with the game, and `tolvane-bank build` turns it into the bank file"
    "`man build/man/tolvane-bank.1` (`man tolvane-bank` once installed)"
    "`man tolvane-bank`")
  while(changes)
    list(POP_FRONT changes from to)
    string(FIND "${rules}" "${from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "data/README.md no longer holds \"${from}\": say in installed_texts.cmake what the installed copy says instead")
    endif()
    string(REPLACE "${from}" "${to}" rules "${rules}")
  endwhile()
  file(WRITE "${out_file}" "${rules}")
endfunction()

# Writes the texts for prefix into out_dir: man/<page> (gzipped when compress is ON),
# tolvane.desktop and problem-sources.md.
function(tolvane_write_installed_texts prefix out_dir compress)
  string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
  tolvane_installed_path(TOLVANE_GAMES_PATH "${prefix}" "${TOLVANE_GAMESDIR}")
  tolvane_installed_path(TOLVANE_GAME_PATH "${prefix}" "${TOLVANE_GAMELIBDIR}")
  tolvane_installed_path(TOLVANE_DATA_PATH "${prefix}" "${TOLVANE_GAMEDATADIR}")
  tolvane_installed_path(TOLVANE_BIN_PATH "${prefix}" "${TOLVANE_BINDIR}")
  tolvane_installed_path(TOLVANE_DOC_PATH "${prefix}" "${TOLVANE_DOCDIR}")
  tolvane_sysconf_of("${prefix}" sysconf)
  tolvane_installed_path(TOLVANE_CLASSES_DIR "${prefix}" "${sysconf}/tolvane")
  tolvane_installed_path(TOLVANE_CLASSES_FILE "${prefix}" "${sysconf}/tolvane/classes")
  tolvane_installed_path(TOLVANE_WEB_CLASSES_FILE "${prefix}" "${sysconf}/tolvane/web-classes")
  tolvane_installed_path(TOLVANE_WEB_CONFIG_FILE "${prefix}" "${sysconf}/tolvane/web.conf")
  # The launcher as a menu entry's Exec names it: quoted when it holds what Exec reads.
  set(TOLVANE_LAUNCHER_EXEC "${TOLVANE_GAMES_PATH}/tolvane")
  if(TOLVANE_LAUNCHER_EXEC MATCHES "[^A-Za-z0-9/._+-]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" TOLVANE_LAUNCHER_EXEC "${TOLVANE_LAUNCHER_EXEC}")
    string(REPLACE "%" "%%" TOLVANE_LAUNCHER_EXEC "${TOLVANE_LAUNCHER_EXEC}")
    set(TOLVANE_LAUNCHER_EXEC "\"${TOLVANE_LAUNCHER_EXEC}\"")
  endif()

  file(MAKE_DIRECTORY "${out_dir}/man")
  set(pages)
  foreach(section ${TOLVANE_MAN_SECTIONS})
    file(GLOB section_pages "${TOLVANE_SOURCE_DIR}/man/*.${section}.in")
    list(APPEND pages ${section_pages})
  endforeach()
  foreach(page ${pages})
    get_filename_component(name "${page}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    configure_file("${page}" "${out_dir}/man/${name}" @ONLY)
  endforeach()
  configure_file("${TOLVANE_SOURCE_DIR}/packaging/tolvane.desktop.in" "${out_dir}/tolvane.desktop" @ONLY)
  tolvane_write_problem_rules("${out_dir}/problem-sources.md")
  if(compress)
    file(GLOB made "${out_dir}/man/*.[1-8]")
    foreach(file ${made})
      tolvane_gzip("${file}")
    endforeach()
  endif()
endfunction()

# Replaces file by file.gz. -n: no name or time in the header, so the same tree makes
# the same bytes.
function(tolvane_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${file} failed")
  endif()
endfunction()
