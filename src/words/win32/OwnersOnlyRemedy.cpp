#include "words/OwnersOnlyRemedy.h"

#include "words/Quoting.h"

namespace qv::words {

// The command that leaves the file to its owner, and to the accounts a
// scheduled task runs as (SYSTEM) and that administer the machine.
std::string ownersOnlyRemedy(const std::string& passwordFile, const std::string& what)
{
    return "Deixe-o " + what + " só pelo dono: icacls " + quoted(passwordFile) +
           " /inheritance:r /remove *S-1-1-0 *S-1-5-32-545 *S-1-5-11 /grant:r \"%USERNAME%:F\" *S-1-5-18:F "
           "*S-1-5-32-544:F";
}

}  // namespace qv::words
