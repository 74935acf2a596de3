/*
 * Builds its table from functions linked into the program, so there is no loading step that could
 * fail and no choice of library to report.
 */
#include "db/ClientEntryPoints.h"
#include "db/ClientLibrary.h"

namespace qv::db {

namespace fb {

const ClientEntryPoints& clientEntryPoints()
{
    static const ClientEntryPoints linked{Firebird::fb_get_master_interface, fb_shutdown, fb_shutdown_callback,
                                          fb_sqlstate, isc_portable_integer};
    return linked;
}

bool clientLoaded()
{
    return true;
}

}  // namespace fb

std::optional<ClientLibraryChoice> clientLibraryChoice()
{
    return std::nullopt;
}

}  // namespace qv::db
