#include "db/FirebirdApi.h"

#include "db/ClientEntryPoints.h"
#include "db/DbError.h"
#include "db/Utf8Text.h"

#include <cerrno>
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
    const ClientEntryPoints& client = clientEntryPoints();
    Firebird::IMaster* const loaded = client.masterInterface();
    ISC_STATUS_ARRAY status = {};
    client.shutdownCallback(status, refuseShutdownOnSignal, fb_shut_confirmation, nullptr);
    return loaded;
}

using SystemFailure = StatusDetails::SystemFailure;

SystemFailure unixFailure(intptr_t error)
{
    if (error == EMFILE || error == ENFILE) return SystemFailure::tooManyOpenFiles;
    // A thread that could not be made is told by EAGAIN.
    return error == ENOMEM || error == EAGAIN ? SystemFailure::outOfResources : SystemFailure::other;
}

// Windows' numbers, the same on every system that reads them.
SystemFailure windowsFailure(intptr_t error)
{
    constexpr intptr_t tooManyOpenFiles = 4, notEnoughMemory = 8, outOfMemory = 14;
    if (error == tooManyOpenFiles) return SystemFailure::tooManyOpenFiles;
    return error == notEnoughMemory || error == outOfMemory ? SystemFailure::outOfResources : SystemFailure::other;
}

// A status vector read once: its error codes, and besides them the operating
// system's failure and the texts among its arguments.
struct StatusRead {
    std::vector<long> codes;
    StatusDetails details;
};

StatusRead readStatus(const intptr_t* errors)
{
    StatusRead read;
    StatusDetails& details = read.details;
    while (*errors != isc_arg_end) {
        switch (errors[0]) {
        case isc_arg_gds: read.codes.push_back(static_cast<long>(errors[1])); break;
        case isc_arg_unix: details.systemFailure = unixFailure(errors[1]); break;
        case isc_arg_win32: details.systemFailure = windowsFailure(errors[1]); break;
        case isc_arg_string:
        case isc_arg_interpreted:
            details.arguments.push_back(validUtf8(reinterpret_cast<const char*>(errors[1])));
            break;
        case isc_arg_cstring:
            details.arguments.push_back(
                validUtf8(std::string(reinterpret_cast<const char*>(errors[2]), static_cast<std::size_t>(errors[1]))));
            break;
        default: break;
        }
        errors += errors[0] == isc_arg_cstring ? 3 : 2;
    }
    return read;
}

// Codes that say the attachment itself is gone, not just one statement.
bool connectionIsLost(const std::vector<long>& codes)
{
    for (const long code : codes)
        if (code == isc_att_shutdown || code == isc_shutdown || code == isc_network_error || code == isc_net_read_err ||
            code == isc_net_write_err || code == isc_conn_lost || code == isc_lost_db_connection)
            return true;
    return false;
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
    // The server's words carry names and paths as bytes: every output gets them as UTF-8.
    const std::string words = std::string(clientLibraryTags) + validUtf8(text);
    char sqlState[6] = {};
    clientEntryPoints().sqlState(sqlState, status->getErrors());
    StatusRead read = readStatus(status->getErrors());
    if (connectionIsLost(read.codes))
        throw ConnectionLost(words, sqlState, std::move(read.codes), std::move(read.details));
    throw DbError(words, sqlState, std::move(read.codes), std::move(read.details));
}

std::vector<unsigned char> readWriteTransaction(int lockTimeoutSeconds)
{
    std::vector<unsigned char> parameters = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_wait};
    if (lockTimeoutSeconds <= 0) return parameters;
    // The value as the server reads it: its length, then its bytes, least significant first.
    parameters.push_back(isc_tpb_lock_timeout);
    parameters.push_back(4);
    const auto seconds = static_cast<std::uint32_t>(lockTimeoutSeconds);
    for (int shift = 0; shift < 32; shift += 8) parameters.push_back(static_cast<unsigned char>(seconds >> shift));
    return parameters;
}

}  // namespace qv::db::fb
