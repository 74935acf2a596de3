#include "db/ClientLibrary.h"

#include "db/ClientEntryPoints.h"

namespace qv::db {

ClientLibrary::~ClientLibrary()
{
    // Every attachment is gone by now: what is left to end is the library's
    // own threads and plugins, which it ends before it returns. A library
    // never loaded (the help, on Windows) has nothing to end.
    if (fb::clientLoaded()) fb::clientEntryPoints().shutdown(0, fb_shutrsn_app_stopped);
}

}  // namespace qv::db
