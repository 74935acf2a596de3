# The Firebird client the program is built for, decided in one place: its
# interface version (the handles rely on how that interface's ending calls
# release), the embedded engine's provider name that goes with it, and the
# packages and server the set-up scripts install and start.
#
# Built, the version is the installed client's (ibase.h's FB_API_VER): 3.0
# on Debian 12, 4.0 on Debian 13. Run as a script (cmake -P), before anything
# is installed, it tells the scripts the version of the Debian release at
# hand, as shell assignments.

# Interface version, Firebird version, embedded engine. 5.0's client keeps
# 4.0's interface and engine plugin.
set(quelvarn_firebird_clients "30|3.0|Engine12" "40|4.0|Engine13" "50|5.0|Engine13")
# Debian release, Firebird version.
set(quelvarn_debian_firebird "12|3.0" "13|4.0")

function(quelvarn_firebird_of_interface api_version)
  foreach(client IN LISTS quelvarn_firebird_clients)
    string(REGEX MATCH "^([0-9]+)\\|([0-9.]+)\\|(.+)$" matched "${client}")
    if(CMAKE_MATCH_1 STREQUAL api_version)
      set(QUELVARN_FIREBIRD_VERSION "${CMAKE_MATCH_2}" PARENT_SCOPE)
      set(QUELVARN_FIREBIRD_ENGINE "${CMAKE_MATCH_3}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(STRINGS /etc/os-release release_line REGEX "^VERSION_ID=")
  string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+).*" "\\1" debian_release "${release_line}")
  foreach(pair IN LISTS quelvarn_debian_firebird)
    string(REGEX MATCH "^([0-9]+)\\|(.+)$" matched "${pair}")
    if(CMAKE_MATCH_1 STREQUAL debian_release)
      string(REPLACE "." "" api_version "${CMAKE_MATCH_2}")
      quelvarn_firebird_of_interface("${api_version}")
    endif()
  endforeach()
  if(NOT QUELVARN_FIREBIRD_VERSION)
    message(FATAL_ERROR "The set-up scripts know Debian 12 (Firebird 3.0) and Debian 13 (Firebird 4.0); "
      "this system is release '${debian_release}'.")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo
    "firebird_version=${QUELVARN_FIREBIRD_VERSION} firebird_engine=${QUELVARN_FIREBIRD_ENGINE}")
  return()
endif()

if(WIN32)
  # The Windows build loads fbclient.dll as it runs: headers only.
  set(FBCLIENT_INCLUDE_DIR "${QUELVARN_WINDOWS_HEADERS}")
  set(FBCLIENT_INTERFACE_DIR "${QUELVARN_WINDOWS_HEADERS}")
  set(FBCLIENT_LIBRARY "fbclient.dll, loaded as the program runs")
else()
  # Debian ships fbclient without a pkg-config file: the plain library and headers.
  find_path(FBCLIENT_INCLUDE_DIR ibase.h PATH_SUFFIXES firebird REQUIRED)
  find_path(FBCLIENT_INTERFACE_DIR firebird/Interface.h REQUIRED)
  find_library(FBCLIENT_LIBRARY NAMES fbclient fbclient_ms REQUIRED)
endif()
file(STRINGS "${FBCLIENT_INCLUDE_DIR}/ibase.h" fb_api_line REGEX "^#define[ \t]+FB_API_VER[ \t]+[0-9]+")
string(REGEX REPLACE ".*FB_API_VER[ \t]+([0-9]+).*" "\\1" fb_api_found "${fb_api_line}")
quelvarn_firebird_of_interface("${fb_api_found}")
if(NOT QUELVARN_FIREBIRD_VERSION)
  message(FATAL_ERROR "Quelvarn builds against Firebird 3.0's or 4.0's client (Debian 12: firebird-dev 3.0; "
    "Debian 13: firebird-dev 4.0); ${FBCLIENT_INCLUDE_DIR}/ibase.h is of interface version '${fb_api_found}'.")
endif()
