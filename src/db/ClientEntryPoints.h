#pragma once

// Private to the data layer: the client library's C functions it calls.

#include <firebird/Interface.h>
#include <ibase.h>

namespace qv::db::fb {

/// On Linux the program is linked with the client library. On Windows it is
/// loaded when a connection first needs it, from the program's folder first,
/// then the system's search path: a program linked with it would not start
/// at all where fbclient.dll is missing, not even to show its help, and
/// Windows would say so in its own words.
struct ClientEntryPoints {
    decltype(&Firebird::fb_get_master_interface) masterInterface;
    decltype(&fb_shutdown) shutdown;
    decltype(&fb_shutdown_callback) shutdownCallback;
    decltype(&fb_sqlstate) sqlState;
    decltype(&isc_portable_integer) portableInteger;
};

/// The entry points; on Windows, a DbError that names fbclient.dll and says
/// what to do where it cannot be loaded.
const ClientEntryPoints& clientEntryPoints();
/// Whether the library is loaded, so that its shutdown is owed.
bool clientLoaded();

}  // namespace qv::db::fb
