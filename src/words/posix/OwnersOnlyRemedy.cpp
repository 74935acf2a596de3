#include "words/OwnersOnlyRemedy.h"

#include "words/Quoting.h"

namespace qv::words {

// The two forms a password file may take: its owner's alone, or root's and
// readable by one group of service users.
std::string ownersOnlyRemedy(const std::string& passwordFile, const std::string& what)
{
    const std::string file = quoted(passwordFile);
    return "Deixe-o " + what + " só pelo dono (chmod 600 " + file +
           ") ou, para os usuários de um grupo, do root e legível só pelo grupo: chown root:GRUPO " + file +
           "; chmod 640 " + file;
}

}  // namespace qv::words
