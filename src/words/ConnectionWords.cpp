/*
 * Turns the cause of a failed connection into one Portuguese message that says what happened and
 * what an administrator can do about it. A single switch on the advice's cause picks the text, and
 * the other fields, such as the file, the folder or the seconds, are read just in the cases that
 * speak of them, so whoever fills the advice must set the fields its cause needs. Where the
 * embedded engine is the obstacle and the server could be used instead, the message ends with a
 * shared closing clause.
 */
#include "words/ConnectionWords.h"

#include "Version.h"
#include "words/Quoting.h"

namespace qv::words {
namespace {

using db::ConnectionCause;
using db::StandingThere;

// The remedy wherever the embedded engine cannot open the database here but
// the installation's own server could.
const std::string throughTheServer = " ou use LOCAL=127.0.0.1 em USUALG.ini para passar pelo servidor Firebird.";

// Each clause brings its own verb, because it is set between "Em" with the path and ", não um
// banco de dados do Firebird": an empty file reads "Em "..." há um arquivo vazio, não um
// banco...". A new clause must fit that frame.
const char* standingThere(StandingThere there)
{
    switch (there) {
    case StandingThere::folder: return "há uma pasta";
    case StandingThere::fifo: return "há um FIFO";
    case StandingThere::device: return "há um dispositivo";
    case StandingThere::emptyFile: return "há um arquivo vazio";
    case StandingThere::otherFile: return "há um arquivo de outro tipo, ou danificado";
    case StandingThere::serverFile: return "o servidor achou um arquivo";
    }
    return "";
}

}  // namespace

std::string causeWords(const db::ConnectionAdvice& advice)
{
    const std::string database = quoted(advice.database);
    const std::string server = quoted(advice.server);
    switch (advice.cause) {
    case ConnectionCause::pathNotUtf8:
        return "O caminho do banco de dados " + database +
               " tem bytes que não formam UTF-8 (uma pasta cujo nome foi gravado em outra codificação), e o cliente do "
               "Firebird não abre esse caminho. Renomeie a pasta com um nome em UTF-8 ou dê em DIR um caminho que não "
               "passe por ela.";
    // The shell's limits and the systemd settings are both named because a service takes its
    // limits from its unit, where a ulimit typed in a shell has no effect.
    case ConnectionCause::processLackedMeans:
        return "Faltaram a este processo memória ou threads (ulimit -v e ulimit -u; numa unidade do systemd, MemoryMax= "
               "e TasksMax=) para abrir o banco de dados. Libere memória ou aumente o limite e rode de novo.";
    // The file that could not be opened may be unknown; an empty name then becomes "os seus
    // arquivos" instead of a pair of empty quotation marks.
    case ConnectionCause::tooManyOpenFiles:
        return "Este processo chegou ao limite de arquivos abertos ao mesmo tempo (ulimit -n; numa unidade do systemd, "
               "LimitNOFILE=), e o Firebird não pôde abrir " +
               (advice.file.empty() ? std::string("os seus arquivos") : quoted(advice.file)) +
               ". Aumente o limite e rode de novo.";
    case ConnectionCause::characterSetsUnloaded:
        return "O Firebird não pôde carregar a biblioteca ICU, de que precisa para os conjuntos de caracteres: faltou "
               "memória a este processo (ulimit -v; numa unidade do systemd, MemoryMax=) ou a biblioteca falta (no "
               "Debian, o pacote libicu de que o Firebird depende). Libere memória ou aumente o limite e rode de "
               "novo.";
    case ConnectionCause::serverUnreachable:
        return "Não foi possível alcançar o servidor " + server +
               ". Confira o endereço em LOCAL (USUALG.ini), a rede e se o Firebird está em execução nesse servidor.";
    // Unlike the unreachable server above, this one gave no answer within a time, so the wait is
    // stated: seconds at 10 reads "não respondeu em 10 s".
    case ConnectionCause::serverSilentAtConnect:
        return "O servidor " + server + " não respondeu em " + std::to_string(advice.seconds) +
               " s. Confira se o Firebird está em execução nesse endereço e se a rede deixa passar a conexão.";
    // Kept apart from a refused login because the remedy differs: here there is no password to
    // correct, so the message explains how to create the file, section and line.
    case ConnectionCause::passwordNotGiven:
        return "O servidor pediu a senha, e nenhuma foi dada: não há DatabasePassword num quelvarn.conf ao lado de "
               "USUALG.ini. Crie-o com a seção [Quelvarn] e a linha DatabasePassword= (um arquivo salvo pelo Bloco "
               "de Notas como quelvarn.conf.txt não conta: renomeie-o).";
    case ConnectionCause::loginRefused:
        return "O servidor recusou o usuário ou a senha. Confira DatabasePassword em quelvarn.conf.";
    case ConnectionCause::databaseShutDown:
        return "O banco de dados " + database +
               " está desligado para manutenção (gfix -shut) e não aceita conexões. Quando a manutenção terminar, "
               "religue-o (gfix -online) e rode de novo.";
    // The sentence is left open before throughTheServer, which starts with " ou" and brings the
    // final full stop. A stop placed before it would break the sentence in the cases that use it.
    case ConnectionCause::databaseOpenedElsewhere:
        return "O banco de dados " + database +
               " está aberto por outro programa neste computador. Feche o outro programa" + throughTheServer;
    // Both macros must expand to string literals, since they are joined with the neighbouring text
    // at compile time. A version of "3.0" would name the package firebird3.0-server-core.
    case ConnectionCause::embeddedEngineMissing:
        return "O motor embutido do Firebird (" QUELVARN_FIREBIRD_ENGINE
               ") não está instalado neste computador, e com LOCAL vazio é ele que abre o banco. Instale-o (no "
               "Debian, o pacote firebird" QUELVARN_FIREBIRD_VERSION "-server-core)" +
               throughTheServer;
    case ConnectionCause::databaseNotOnThisMachine:
        return "O banco de dados " + database +
               " não pôde ser aberto neste computador. Com LOCAL vazio, DIR deve ser uma pasta deste computador; para "
               "um banco em outro computador, ponha o endereço do servidor em LOCAL (USUALG.ini).";
    case ConnectionCause::databaseNotWritable:
        return "O banco de dados " + database +
               " não pôde ser aberto para leitura e escrita por este usuário, como o motor embutido do Firebird exige "
               "com LOCAL vazio, mesmo só para verificar. Dê a este usuário escrita no arquivo e na sua pasta (numa "
               "unidade do systemd com ProtectSystem=strict, ReadWritePaths= com a pasta)" +
               throughTheServer;
    // PrivateTmp=no matters because a private /tmp would hide the lock folder that the other
    // programs use, and the engine could not coordinate with them.
    case ConnectionCause::lockFolderUnusable:
        return "O motor embutido do Firebird não pôde usar a sua pasta de travas (/tmp/firebird, ou a de "
               "FIREBIRD_LOCK), que ele divide com os outros programas que abrem o banco neste computador. Dê a este "
               "usuário acesso a ela (numa unidade do systemd, PrivateTmp=no e ReadWritePaths= com ela)" +
               throughTheServer;
    // Shows both the joined path and DIR, so that the missing separator can be seen: DIR=/srv/base
    // with DATAGES.FDB gives /srv/baseDATAGES.FDB. The plain missing-file case below would send
    // the reader to check a folder that looks right.
    case ConnectionCause::folderWithoutSeparator:
        return "O arquivo do banco de dados " + database + " não foi encontrado: DIR em USUALG.ini (" +
               quoted(advice.folder) +
               ") não termina com uma barra, e o nome do arquivo foi juntado ao da pasta. Ponha a barra no fim de DIR "
               "e rode de novo.";
    case ConnectionCause::databaseFileMissing:
        return "O arquivo do banco de dados " + database +
               " não foi encontrado ou não pôde ser aberto. Confira DIR em USUALG.ini.";
    case ConnectionCause::noDatabaseThere:
        return "Em " + database + " " + standingThere(advice.there) +
               ", não um banco de dados do Firebird. Confira DIR em USUALG.ini; se ali devia estar o banco da "
               "instalação, restaure-o da última cópia de segurança.";
    // Differs from silence at connect in that AnswerTimeout set the wait and this side ended the
    // connection, so the message names the setting.
    case ConnectionCause::serverGivenUp:
        return "O servidor " + server + " não respondeu em " + std::to_string(advice.seconds) +
               " s (AnswerTimeout em quelvarn.conf), e a conexão foi encerrada deste lado. Confira se o Firebird está em "
               "execução nesse servidor e rode de novo.";
    }
    // Reached just for a value that no case handles. With no default label, a compiler that checks
    // switches can warn when a new cause has no words.
    return "";
}

}  // namespace qv::words
