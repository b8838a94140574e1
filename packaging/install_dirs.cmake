# Where each part is installed, relative to the prefix, as Debian puts a game: the game's
# command in games/, its private program in lib/games/tolvane, its data in
# share/games/tolvane; the teacher's tools in bin/ (sbin/ for a daemon), where root's and
# sudo's PATH find them too.
set(TOLVANE_INSTALL_GAMESDIR games CACHE STRING "the game's command, relative to the prefix")
set(TOLVANE_INSTALL_GAMELIBDIR lib/games/tolvane CACHE STRING "the game itself, relative to the prefix")
set(TOLVANE_INSTALL_GAMEDATADIR share/games/tolvane CACHE STRING "the banks, their sources and vendora")
# The package's name, not the project's, as Debian asks of /usr/share/doc.
set(CMAKE_INSTALL_DOCDIR share/doc/tolvane CACHE PATH "documentation")
include(GNUInstallDirs)

# The Maintainer field of the package and the changelog's signature. Debian's own tools
# read DEBFULLNAME and DEBEMAIL; without them the build names the project.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(TOLVANE_DEFAULT_MAINTAINER "$ENV{DEBEMAIL}")
  elseif(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(TOLVANE_DEFAULT_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
endif()
if(NOT TOLVANE_DEFAULT_MAINTAINER)
  set(TOLVANE_DEFAULT_MAINTAINER "Tolvane developers <tolvane@example.org>")
endif()
set(TOLVANE_MAINTAINER "${TOLVANE_DEFAULT_MAINTAINER}" CACHE STRING
    "the package's maintainer, as \"Name <mail>\"")
if(NOT TOLVANE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "TOLVANE_MAINTAINER is \"${TOLVANE_MAINTAINER}\": give a name and a mail "
                      "address at a real host, as \"Name <name@example.org>\"")
endif()

# The one version every program shows, from project().
configure_file(${PROJECT_SOURCE_DIR}/packaging/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
add_library(tolvane_version INTERFACE)
target_include_directories(tolvane_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# A path under the prefix, as absolute.
function(tolvane_full_path result dir)
  if(IS_ABSOLUTE "${dir}")
    set(${result} "${dir}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# tolvane_install_paths(TARGET DIR): a program installed in DIR (relative to the prefix)
# finds the rest of the installed tree from its own place, whatever prefix or staging
# directory the tree is put in. It gets these definitions, each a path relative to DIR:
#   TOLVANE_GAME_FROM_BIN   the directory that holds the game itself
#   TOLVANE_SHARE_FROM_BIN  the directory of the banks, their sources and vendora
#   TOLVANE_PREFIX_FROM_BIN the prefix, from which the system's configuration is found
#                           (tools/common/installed_tree.h)
#   TOLVANE_SYSCONFDIR      CMAKE_INSTALL_SYSCONFDIR as given
function(tolvane_install_paths target dir)
  tolvane_full_path(from "${dir}")
  tolvane_full_path(game "${TOLVANE_INSTALL_GAMELIBDIR}")
  tolvane_full_path(share "${TOLVANE_INSTALL_GAMEDATADIR}")
  file(RELATIVE_PATH game_from "${from}" "${game}")
  file(RELATIVE_PATH share_from "${from}" "${share}")
  file(RELATIVE_PATH prefix_from "${from}" "${CMAKE_INSTALL_PREFIX}")
  foreach(path game_from share_from prefix_from)
    if(${path} STREQUAL "")
      set(${path} .)
    endif()
  endforeach()
  target_compile_definitions(${target} PRIVATE
    TOLVANE_GAME_FROM_BIN="${game_from}"
    TOLVANE_SHARE_FROM_BIN="${share_from}"
    TOLVANE_PREFIX_FROM_BIN="${prefix_from}"
    TOLVANE_SYSCONFDIR="${CMAKE_INSTALL_SYSCONFDIR}")
endfunction()
