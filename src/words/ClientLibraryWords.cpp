/*
 * Builds the Portuguese sentences that tell which fbclient.dll a connection would load and why, or
 * why the library could not be used and what to do. Both entry points draw on a
 * ClientLibraryChoice, whose source field selects the wording, and they share helpers that return
 * fragments rather than sentences, so articles, joining words and final full stops come from the
 * caller. The text rests wholly on the fields handed in: nothing here looks at the disk or loads a
 * library, so the choice must already be made and its fields filled.
 */
#include "words/ClientLibraryWords.h"

#include "words/Quoting.h"

namespace qv::words {
namespace {

using db::ClientLibraryChoice;
using db::LibrarySource;
using db::LibraryWidth;
using db::LoadError;
using db::PassedOver;

std::string bits(const ClientLibraryChoice& choice)
{
    return std::to_string(choice.programBits);
}

// Works out the file's width as the opposite of the program's: programBits 64 gives "é de 32 bits,
// e este programa é de 64 bits", and any other value gives 64 for the file. The caller must
// already know that the widths differ, since nothing here checks it.
std::string otherWidthText(const ClientLibraryChoice& choice, const std::string& path)
{
    return "fbclient.dll em " + quoted(path) + " é de " + std::to_string(choice.programBits == 64 ? 32 : 64) +
           " bits, e este programa é de " + bits(choice) + " bits";
}

// Why the installation's library was passed over, after "o ".
std::string passedOverText(const ClientLibraryChoice& choice)
{
    // Any value other than otherWidth gets the wording about the Firebird version, so callers must
    // first know that the installation's library was passed over.
    if (choice.passedOver == PassedOver::otherWidth) return otherWidthText(choice, choice.installation);
    return "fbclient.dll em " + quoted(choice.installation) + " não é o cliente do Firebird 3 ou posterior";
}

// Starts with its own lower-case article, so it fits in mid-sentence, after "Ponha no lugar dele"
// or "que acompanham".
std::string wanted(const ClientLibraryChoice& choice)
{
    return "o fbclient.dll de " + bits(choice) + " bits do Firebird 3, 4 ou 5";
}

// Left without a full stop: callers either close the sentence or, for a library on the search
// path, go on after a colon.
std::string ownFolderRemedy(const ClientLibraryChoice& choice)
{
    return "Copie para a pasta do programa a pasta cliente-firebird que acompanha os programas de " + bits(choice) +
           " bits no pacote do Quelvarn (nunca por cima do fbclient.dll da instalação)";
}

// Why no library can be tried: the installation's was passed over and the
// program's own is missing or of the other width, or the program's own is
// of the other width and the installation has none.
std::string noneText(const ClientLibraryChoice& choice)
{
    // With no installation library, the own one's width is the one reason left. This test comes
    // first because passedOverText would otherwise describe a file that is not there.
    if (!choice.installationPresent)
        return "O " + otherWidthText(choice, choice.own) + ". " + ownFolderRemedy(choice) + ".";
    // Two failed candidates are joined in one sentence. With programBits 64, both present and both
    // of the other width, each half says 32 bits; with the own one missing, the second half says
    // that the 64-bit one is not at its path.
    const std::string ownProblem =
        choice.ownPresent ? "o " + otherWidthText(choice, choice.own)
                          : "o de " + bits(choice) + " bits que acompanha o programa não está em " + quoted(choice.own);
    return "O " + passedOverText(choice) + "; " + ownProblem + ". " + ownFolderRemedy(choice) + ".";
}

std::string choiceText(const ClientLibraryChoice& choice)
{
    switch (choice.source) {
    case LibrarySource::installation:
        // An unknown width does not move the choice to another library: the installation's stays
        // the chosen one, and the line warns that the connection will refuse it.
        if (choice.installationWidth == LibraryWidth::unknown)
            return quoted(choice.installation) + ", o da pasta do programa, que não é uma biblioteca de " +
                   bits(choice) + " bits para Windows: a conexão o recusa";
        return quoted(choice.installation) + ", o da pasta do programa, de " + bits(choice) + " bits como ele";
    case LibrarySource::own:
        // When the own library is chosen although the installation has one, that one was passed
        // over, and the reason follows; otherwise there is simply none to explain.
        if (choice.installationPresent) return quoted(choice.own) + ", o do Quelvarn: o " + passedOverText(choice);
        return quoted(choice.own) + ", o do Quelvarn: não há fbclient.dll na pasta do programa";
    case LibrarySource::searchPath:
        return "o do caminho de busca do Windows: não há fbclient.dll na pasta do programa nem em " +
               quoted(choice.own);
    case LibrarySource::none: break;
    }
    return "nenhum. " + noneText(choice);
}

std::string loadFailureText(const db::ClientLibraryFailure& failure)
{
    const ClientLibraryChoice& choice = failure.choice;
    // Begins with a space so that it attaches straight to the words before it: an error number of
    // 126 reads " (erro 126 do Windows)".
    const std::string windowsError = " (erro " + std::to_string(failure.windowsError) + " do Windows)";
    switch (choice.source) {
    case LibrarySource::installation:
        if (failure.error == LoadError::noImage)
            return "O fbclient.dll em " + quoted(choice.installation) + " não é uma biblioteca de " + bits(choice) +
                   " bits para Windows" + windowsError + ". Ponha no lugar dele " + wanted(choice) +
                   ", com os arquivos que o acompanham.";
        // Here the library itself may be right, so the remedy is to add its companion files beside
        // it, not to replace it as in the cases before and after.
        if (failure.error == LoadError::companionMissing)
            return "O fbclient.dll em " + quoted(choice.installation) +
                   " não pôde ser carregado: falta ao lado dele uma das bibliotecas de que ele precisa" + windowsError +
                   ". Copie para essa pasta os arquivos que acompanham " + wanted(choice) + ".";
        return "O fbclient.dll em " + quoted(choice.installation) + " não pôde ser carregado" + windowsError +
               ". Ponha no lugar dele " + wanted(choice) + ", com os arquivos que o acompanham.";
    case LibrarySource::own:
        return "O fbclient.dll em " + quoted(choice.own) + " não pôde ser carregado" + windowsError + ". " +
               ownFolderRemedy(choice) + ".";
    case LibrarySource::searchPath:
        // Not found gets its own words here alone, listing the places searched and leaving out the
        // Windows error. Under the installation or own source the same error falls to the general
        // "não pôde ser carregado".
        if (failure.error == LoadError::notFound)
            return "A biblioteca cliente do Firebird, fbclient.dll, não foi encontrada na pasta do programa (" +
                   quoted(choice.folder) + "), na pasta cliente-firebird dela, nem no caminho de busca do Windows. " +
                   ownFolderRemedy(choice) + ".";
        return "O fbclient.dll achado no caminho de busca do Windows não pôde ser carregado" + windowsError + ". " +
               ownFolderRemedy(choice) + ": a da pasta do programa vem antes.";
    case LibrarySource::none: break;
    }
    return noneText(choice);
}

}  // namespace

std::string clientLibraryLine(const ClientLibraryChoice& choice)
{
    return "Cliente do Firebird: " + choiceText(choice);
}

std::string causeWords(const db::ClientLibraryFailure& failure)
{
    // No load error means that the library did load but lacks client functions. It must be caught
    // before loadFailureText, which would say that loading failed, and it names the file actually
    // loaded rather than a path from the choice.
    if (failure.error == LoadError::none)
        return "O fbclient.dll carregado (" + quoted(failure.loaded) +
               ") não é o cliente do Firebird 3 ou posterior: faltam nele funções do cliente. Ponha na pasta do "
               "programa " +
               wanted(failure.choice) + ".";
    return loadFailureText(failure);
}

}  // namespace qv::words
