# The Firebird version the program is built for, one decision: the client
# interface it compiles against (its handles rely on how that interface's
# ending calls release), the embedded engine's provider name, and the
# packages and server the set-up scripts install and start. CMakeLists.txt
# includes this file; run as a script (cmake -P), it tells the scripts the
# same decision as shell assignments.
set(QUELVARN_FIREBIRD_VERSION 3.0)
set(QUELVARN_FIREBIRD_ENGINE Engine12)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo
    "firebird_version=${QUELVARN_FIREBIRD_VERSION} firebird_engine=${QUELVARN_FIREBIRD_ENGINE}")
endif()
