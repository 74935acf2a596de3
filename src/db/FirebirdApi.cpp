#include "db/FirebirdApi.h"

#include "db/DbError.h"

#include <string>

namespace qv::db::fb {

Firebird::IMaster* master()
{
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

void rethrowAsDbError(const Firebird::FbException& failure)
{
    Firebird::IStatus* status = failure.getStatus();
    char text[4096];
    master()->getUtilInterface()->formatStatus(text, sizeof text, status);
    char sqlState[6] = {};
    fb_sqlstate(sqlState, status->getErrors());
    const intptr_t* errors = status->getErrors();
    const long errorCode = errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
    throw DbError(std::string(connectionTags) + text, sqlState, errorCode);
}

}  // namespace qv::db::fb
