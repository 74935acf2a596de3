// What the window and the command line say of a failure's cause: the words
// of its cause, then, after two carriage returns, its own words.
#include "words/FailureWords.h"

#include "Version.h"

#include <gtest/gtest.h>

namespace {

using qv::resync::Failure;
using qv::resync::ValueOwner;
using qv::resync::ValueProblem;
using qv::resync::ValueRefusal;

// Compares the whole text failureText gives for a failure with a Portuguese sentence written out
// here. Two tables of cases drive it: one pairs a finished Failure with its text, the other pairs
// a connection cause with its text and leaves the loop to build the Failure around one shared
// database path. The failures are made by hand, without a connection, so each case needs nothing
// but the words. The comparison is exact: a changed accent, space or carriage return fails the
// case, and a change of wording has to be made here too.
ValueRefusal identityRefusal(ValueProblem problem, const std::string& value, std::int64_t bound)
{
    // What the last two values carry depends on the problem. With identityWithOthersThere the
    // value is empty and the bound is the number of other attachments: 1 is said as "1 outra
    // conexão", 3 as "3 outras conexões". With identityBeyondBigint the value is the number
    // printed and the bound is passed as 0. The identity sentences print the column's name,
    // VENDAS.ID, but not GEN_VENDAS.
    return {problem, ValueOwner::identityColumn, "VENDAS.ID", "GEN_VENDAS", value, bound};
}

TEST(FailureWords, EachCauseIsSaidWithItsValuesBeforeTheFailuresOwnWords)
{
    // A failure is given as its cause (std::monostate for none), its own words and, in one case
    // only, a flag that the catalogue was unread. That flag puts a sentence of its own in front,
    // although there is no cause. The two carriage returns are expected only between two parts:
    // with a cause alone or words alone, a stray pair at either end fails the case.
    const struct {
        const char* what;
        Failure failure;
        std::string said;
    } cases[] = {
        {"own words alone",
         {std::monostate{}, "[QuelvarnDB][fbclient] Table unknown"},
         "[QuelvarnDB][fbclient] Table unknown"},
        {"a cause alone",
         {qv::resync::OutOfMemory{}, {}},
         "Faltou memória a este processo (ulimit -v; numa unidade do systemd, MemoryMax=). Libere memória ou aumente "
         "o limite e rode de novo."},
        {"a cause, then the library's words",
         {qv::db::ConnectionAdvice(qv::db::ConnectionCause::loginRefused), "[QuelvarnDB][fbclient] login failed"},
         "O servidor recusou o usuário ou a senha. Confira DatabasePassword em quelvarn.conf.\r\r"
         "[QuelvarnDB][fbclient] login failed"},
        {"the catalogue unread",
         {std::monostate{}, "[QuelvarnDB][fbclient] lost", true},
         "Não foi possível ler o catálogo do banco.\r\r[QuelvarnDB][fbclient] lost"},
        {"a server that said its version",
         {qv::resync::UnknownServer{7}, {}},
         "O servidor é o Firebird 7, que este programa não conhece (ele conhece o Firebird 3.0, 4.0 e 5.0): o "
         "catálogo do banco pode estar organizado de outro modo, e nada foi lido nem alterado. Use uma versão do "
         "quelvarn-cli feita para esse servidor."},
        {"a server that did not",
         {qv::resync::UnknownServer{0}, {}},
         "O servidor não disse qual Firebird é, e a estrutura do banco não é a de nenhum que este programa conhece "
         "(ele conhece o Firebird 3.0, 4.0 e 5.0): o catálogo do banco pode estar organizado de outro modo, e nada "
         "foi lido nem alterado. Use uma versão do quelvarn-cli feita para esse servidor."},
        {"a turn that did not come",
         {qv::resync::TurnNotCome{42, "quelvarn-cli", 60}, {}},
         "Outra execução do quelvarn (conexão 42, quelvarn-cli) continua neste banco depois de 60 s de espera: nada "
         "foi alterado. Rode de novo quando ela terminar; TurnTimeout= em quelvarn.conf muda a espera."},
        {"one other attachment",
         {identityRefusal(ValueProblem::identityWithOthersThere, {}, 1), {}},
         "A coluna identidade VENDAS.ID não foi reiniciada: há 1 outra conexão a este banco, e ALTER TABLE ... "
         "RESTART com inserções em curso pode deixar chaves repetidas na tabela. Rode de novo sem outras conexões, ou "
         "use --raise-only."},
        {"several",
         {identityRefusal(ValueProblem::identityWithOthersThere, {}, 3), {}},
         "A coluna identidade VENDAS.ID não foi reiniciada: há 3 outras conexões a este banco, e ALTER TABLE ... "
         "RESTART com inserções em curso pode deixar chaves repetidas na tabela. Rode de novo sem outras conexões, ou "
         "use --raise-only."},
        {"an identity at BIGINT's end",
         {identityRefusal(ValueProblem::identityBeyondBigint, "9223372036854775807", 0), {}},
         "A coluna identidade VENDAS.ID já guarda 9223372036854775807: o próximo valor passaria do maior que um "
         "BIGINT guarda; ela não foi reiniciada."},
        {"a generator's value that is no integer",
         {ValueRefusal{ValueProblem::notAnInteger, ValueOwner::generatorValue, "VENDAS.ID", "GEN_VENDAS", "x", 0}, {}},
         "O valor atual de GEN_VENDAS (\"x\") não é um número inteiro; o generator não foi alterado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong sentence,
        // each under its case's name.
        EXPECT_EQ(qv::words::failureText(c.failure), c.said);
    }
}

// Where the embedded engine cannot open the database here, the words end with
// the installation's server as the way round; each says it whole.
TEST(FailureWords, WhereTheEngineCannotOpenTheDatabaseTheServerIsTheWayRound)
{
    using qv::db::ConnectionAdvice;
    using qv::db::ConnectionCause;
    // Given to all four causes, though only databaseOpenedElsewhere and databaseNotWritable print
    // it; the other two must come out without the path.
    const std::string database = "/srv/dados/DADOS.FDB";
    const struct {
        ConnectionCause cause;
        // The text of embeddedEngineMissing is joined at compile time with two macros for the
        // engine and the version. Both must therefore be string literals, and the expected words
        // follow the build's values.
        std::string said;
    } cases[] = {
        {ConnectionCause::databaseOpenedElsewhere,
         "O banco de dados \"/srv/dados/DADOS.FDB\" está aberto por outro programa neste computador. Feche o outro "
         "programa ou use LOCAL=127.0.0.1 em USUALG.ini para passar pelo servidor Firebird."},
        {ConnectionCause::embeddedEngineMissing,
         "O motor embutido do Firebird (" QUELVARN_FIREBIRD_ENGINE
         ") não está instalado neste computador, e com LOCAL vazio é ele que abre o banco. Instale-o (no Debian, o "
         "pacote firebird" QUELVARN_FIREBIRD_VERSION
         "-server-core) ou use LOCAL=127.0.0.1 em USUALG.ini para passar pelo servidor Firebird."},
        {ConnectionCause::databaseNotWritable,
         "O banco de dados \"/srv/dados/DADOS.FDB\" não pôde ser aberto para leitura e escrita por este usuário, como "
         "o motor embutido do Firebird exige com LOCAL vazio, mesmo só para verificar. Dê a este usuário escrita no "
         "arquivo e na sua pasta (numa unidade do systemd com ProtectSystem=strict, ReadWritePaths= com a pasta) ou "
         "use LOCAL=127.0.0.1 em USUALG.ini para passar pelo servidor Firebird."},
        {ConnectionCause::lockFolderUnusable,
         "O motor embutido do Firebird não pôde usar a sua pasta de travas (/tmp/firebird, ou a de FIREBIRD_LOCK), "
         "que ele divide com os outros programas que abrem o banco neste computador. Dê a este usuário acesso a ela "
         "(numa unidade do systemd, PrivateTmp=no e ReadWritePaths= com ela) ou use LOCAL=127.0.0.1 em USUALG.ini "
         "para passar pelo servidor Firebird."},
    };
    for (const auto& c : cases) {
        // This table has no case names, so the expected sentence itself says which case failed.
        SCOPED_TRACE(c.said);
        // The failure's own words are left empty, so the text must end with the advice about the
        // server, with no carriage returns after it.
        EXPECT_EQ(qv::words::failureText({ConnectionAdvice(c.cause, database), {}}), c.said);
    }
}

}  // namespace
