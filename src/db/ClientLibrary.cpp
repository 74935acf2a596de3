#include "db/ClientLibrary.h"

#include <ibase.h>

namespace qv::db {

ClientLibrary::~ClientLibrary()
{
    // Every attachment is gone by now: what is left to end is the library's
    // own threads and plugins, which it ends before it returns.
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

}  // namespace qv::db
