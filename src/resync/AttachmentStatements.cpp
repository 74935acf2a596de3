#include "resync/AttachmentStatements.h"

namespace qv::resync {
namespace {

// Whether attachment A marked itself as a run of ours.
const std::string runMark = "SELECT 1 FROM MON$CONTEXT_VARIABLES V WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                            "AND V.MON$VARIABLE_NAME = 'QUELVARN_RUN'";

// Whether attachment A is one of our programs by the process its client
// named (the window, or a run not marked yet), with or without its folder.
std::string ourProgram()
{
    const std::string process = "UPPER(A.MON$REMOTE_PROCESS)";
    std::string ours;
    for (const char* program : {"QUELVARN", "QUELVARN-CLI", "QUELVARN.EXE", "QUELVARN-CLI.EXE"})
        ours += (ours.empty() ? "" : " OR ") + process + " = '" + program + "' OR " + process + " LIKE '%/" + program +
                "' OR " + process + " LIKE '%\\" + program + "'";
    return "(" + ours + ")";
}

}  // namespace

std::string otherAttachmentsStatement()
{
    return "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
           "AND MON$SYSTEM_FLAG = 0";
}

// Our own programs insert nothing.
std::string otherClientsStatement()
{
    return "SELECT COUNT(*) FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
           "AND A.MON$SYSTEM_FLAG = 0 AND NOT EXISTS (" +
           runMark + ") AND NOT " + ourProgram();
}

std::string markingStatement(bool changes)
{
    return std::string("SELECT RDB$SET_CONTEXT('USER_SESSION', 'QUELVARN_RUN', '") + (changes ? "change" : "check") +
           "') FROM RDB$DATABASE";
}

// An earlier attachment of ours: a run that marked itself as one that
// changes, or one of our programs not marked as a check.
std::string earlierRunStatement()
{
    return "SELECT FIRST 1 A.MON$ATTACHMENT_ID, A.MON$REMOTE_PROCESS FROM MON$ATTACHMENTS A "
           "WHERE A.MON$ATTACHMENT_ID < CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 AND (EXISTS (" +
           runMark + " AND V.MON$VARIABLE_VALUE = 'change') OR (NOT EXISTS (" + runMark + ") AND " + ourProgram() +
           ")) ORDER BY A.MON$ATTACHMENT_ID";
}

}  // namespace qv::resync
