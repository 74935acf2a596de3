/*
 * Says why the password file was refused and how to put it right. One function maps the refusal to
 * a problem and a remedy, and causeWords sets them in a fixed frame with the tags, the file's name
 * and the notice that no connection was tried. The words for a NUL byte are public as well, so
 * that a refusal of another settings file can use them after its own file name.
 */
#include "words/PasswordFileWords.h"

#include "words/OwnersOnlyRemedy.h"
#include "words/Quoting.h"

namespace qv::words {
namespace {

using settings::PasswordFileProblem;

constexpr const char* passwordFileTags = "[QuelvarnDB][quelvarn.conf] ";

// The problem is a predicate whose subject is the file's name, so it starts with a verb and has no
// full stop; the remedy starts a new sentence.
struct ProblemAndRemedy {
    std::string problem;
    std::string remedy;
};

// The refusal's number changes meaning with the problem: the owner's UID for othersOwnIt, the line
// for nulByte, and the default seconds for timeoutOutOfRange. Read it just under the matching
// case.
ProblemAndRemedy problemAndRemedy(const settings::PasswordFileRefusal& refusal)
{
    const std::string file = quoted(refusal.file);
    switch (refusal.problem) {
    case PasswordFileProblem::linkToNothing:
        return {"é um link para um arquivo que não existe",
                "Refaça o link ou ponha no lugar dele o arquivo com a seção [Quelvarn]."};
    case PasswordFileProblem::notARegularFile:
        return {"não é um arquivo comum", "Ponha no lugar dele um arquivo de texto com a seção [Quelvarn]."};
    case PasswordFileProblem::othersOwnIt:
        return {"pertence a outro usuário (UID " + std::to_string(refusal.number) + ")",
                "Dê a posse do arquivo ao usuário que executa o programa, ou ao root: chown USUÁRIO " + file};
    case PasswordFileProblem::othersMayWrite:
        return {"pode ser alterado por outros usuários", ownersOnlyRemedy(refusal.file, "gravável")};
    case PasswordFileProblem::othersMayRead:
        return {"pode ser lido por outros usuários", ownersOnlyRemedy(refusal.file, "legível")};
    // Unknown permissions get the same remedy as a file others can read, since that possibility
    // cannot be ruled out.
    case PasswordFileProblem::permissionsUnread:
        return {"não teve suas permissões lidas, e assim não se sabe quem mais pode lê-lo",
                ownersOnlyRemedy(refusal.file, "legível")};
    case PasswordFileProblem::unreadable:
        return {"não pôde ser lido por este usuário (" + refusal.reason + ")",
                "Dê a posse do arquivo ao usuário que executa o programa: chown USUÁRIO " + file};
    // The braces build a NulByte from line and key in that order, so they depend on the order of
    // its members.
    case PasswordFileProblem::nulByte:
        return {nulByteWords({static_cast<std::size_t>(refusal.number), refusal.key}),
                "Salve-o de novo como texto, sem esse byte."};
    // With key AnswerTimeout, value 0 and number 10, the problem quotes "AnswerTimeout=0" and the
    // remedy offers to delete the line and use 10 s.
    case PasswordFileProblem::timeoutOutOfRange:
        return {"tem " + refusal.key + "=" + refusal.value + ", que não é um número inteiro de segundos de 1 a " +
                    std::to_string(settings::longestTimeoutSeconds),
                "Corrija " + refusal.key + " ou apague a linha para usar " + std::to_string(refusal.number) + " s."};
    }
    return {};
}

}  // namespace

std::string causeWords(const settings::PasswordFileRefusal& refusal)
{
    const ProblemAndRemedy said = problemAndRemedy(refusal);
    // The tags are made a std::string first because two C strings cannot be joined with +.
    return std::string(passwordFileTags) + "O arquivo de senha " + quoted(refusal.file) + " " + said.problem +
           "; a conexão não foi tentada. " + said.remedy;
}

std::string nulByteWords(const settings::ProfileFile::NulByte& nul)
{
    return "tem um byte NUL na linha " + std::to_string(nul.line) + " (chave " + nul.key +
           "), que nenhum arquivo de texto tem";
}

}  // namespace qv::words
