#include "words/OwnersOnlyRemedy.h"

namespace qv::words {

// The two forms a password file may take: its owner's alone, or root's and
// readable by one group of service users.
std::string ownersOnlyRemedy(const std::string& passwordFile, const std::string& what)
{
    return "Deixe-o " + what + " só pelo dono (chmod 600 \"" + passwordFile +
           "\") ou, para os usuários de um grupo, do root e legível só pelo grupo: chown root:GRUPO \"" + passwordFile +
           "\"; chmod 640 \"" + passwordFile + "\"";
}

}  // namespace qv::words
