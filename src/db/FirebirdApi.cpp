#include "db/FirebirdApi.h"

#include "db/DbError.h"

#include <string>
#include <vector>

namespace qv::db::fb {
namespace {

// The client library shuts itself down when the process gets SIGINT or SIGTERM,
// leaving every attachment dead while the program goes on. The program owns
// those signals and stops on its own terms, so that shutdown is refused.
int refuseShutdownOnSignal(const int reason, const int, void*)
{
    return reason == fb_shutrsn_signal ? 1 : 0;
}

Firebird::IMaster* loadMaster()
{
    Firebird::IMaster* const loaded = Firebird::fb_get_master_interface();
    ISC_STATUS_ARRAY status = {};
    fb_shutdown_callback(status, refuseShutdownOnSignal, fb_shut_confirmation, nullptr);
    return loaded;
}

// Error codes of a status vector, skipping the arguments between them.
std::vector<long> errorCodesOf(const intptr_t* errors)
{
    std::vector<long> codes;
    while (*errors != isc_arg_end) {
        if (errors[0] == isc_arg_gds) codes.push_back(static_cast<long>(errors[1]));
        errors += errors[0] == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

}  // namespace

Firebird::IMaster* master()
{
    static Firebird::IMaster* const instance = loadMaster();
    return instance;
}

void rethrowAsDbError(const Firebird::FbException& failure)
{
    Firebird::IStatus* status = failure.getStatus();
    char text[4096];
    master()->getUtilInterface()->formatStatus(text, sizeof text, status);
    char sqlState[6] = {};
    fb_sqlstate(sqlState, status->getErrors());
    throw DbError(std::string(connectionTags) + text, sqlState, errorCodesOf(status->getErrors()));
}

}  // namespace qv::db::fb
