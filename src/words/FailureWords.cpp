/*
 * Composes the whole text of a failure: a sentence on the unread catalogue if that applies, the
 * words for its cause, then the failure's own words. The cause is a variant, and visiting it lets
 * overload resolution pick the causeWords for the alternative it holds, from this file or from the
 * other words files included here. A new alternative therefore needs a matching overload before
 * this compiles.
 */
#include "words/FailureWords.h"

#include "words/ClientLibraryWords.h"
#include "words/ConnectionWords.h"
#include "words/PasswordFileWords.h"
#include "words/Quoting.h"

#include <string>

namespace qv::words {
namespace {

using resync::ValueOwner;
using resync::ValueProblem;

// Gives the subject of the sentence that causeWords completes. The identity column is feminine in
// Portuguese, and the identity problems end in "reiniciada" to agree with it, so owner and problem
// must be set as a matching pair.
std::string whoseValue(const resync::ValueRefusal& refusal)
{
    switch (refusal.owner) {
    case ValueOwner::columnMaximum: return "O maior valor de " + refusal.column;
    case ValueOwner::generatorValue: return "O valor atual de " + refusal.generator;
    case ValueOwner::identityColumn: return "A coluna identidade " + refusal.column;
    }
    return {};
}

std::string causeWords(const resync::ValueRefusal& refusal)
{
    const std::string whose = whoseValue(refusal);
    switch (refusal.problem) {
    // The value is quoted here, unlike the numbers in the other cases, because it can be any text,
    // and quotation marks keep an empty or blank one visible.
    case ValueProblem::notAnInteger:
        return whose + " (" + quoted(refusal.value) + ") não é um número inteiro; o generator não foi alterado.";
    case ValueProblem::belowGeneratorRange:
        return whose + " (" + refusal.value + ") fica abaixo da faixa de um generator; o generator não foi alterado.";
    case ValueProblem::beyondDialectOne:
        return whose + " (" + refusal.value + ") passa de " + std::to_string(refusal.bound) +
               ", o maior valor que um generator entrega aos programas de um banco de dialeto SQL 1; o generator não "
               "foi alterado.";
    case ValueProblem::identityBeyondBigint:
        return whose + " já guarda " + refusal.value +
               ": o próximo valor passaria do maior que um BIGINT guarda; ela não foi reiniciada.";
    // In this case bound holds the count of other connections, not a limit as for dialect 1: a
    // bound of 1 reads "há 1 outra conexão", and 3 reads "há 3 outras conexões".
    case ValueProblem::identityWithOthersThere:
        return whose + " não foi reiniciada: há " + std::to_string(refusal.bound) +
               (refusal.bound == 1 ? " outra conexão" : " outras conexões") +
               " a este banco, e ALTER TABLE ... RESTART com inserções em curso pode deixar chaves repetidas na "
               "tabela. Rode de novo sem outras conexões, ou use --raise-only.";
    }
    return {};
}

std::string causeWords(const resync::UnknownServer& server)
{
    // A major version of zero or less stands for a server that did not say what it is; the words
    // then point to the database's structure instead of naming a number.
    const std::string which =
        server.majorVersion > 0
            ? "O servidor é o Firebird " + std::to_string(server.majorVersion) + ", que este programa não conhece"
            : "O servidor não disse qual Firebird é, e a estrutura do banco não é a de nenhum que este programa "
              "conhece";
    return which + " (ele conhece o Firebird 3.0, 4.0 e 5.0): o catálogo do banco pode estar organizado de outro "
                   "modo, e nada foi lido nem alterado. Use uma versão do quelvarn-cli feita para esse servidor.";
}

std::string causeWords(const resync::TurnNotCome& turn)
{
    return "Outra execução do quelvarn (conexão " + std::to_string(turn.attachment) + ", " + turn.program +
           ") continua neste banco depois de " + std::to_string(turn.seconds) +
           " s de espera: nada foi alterado. Rode de novo quando ela terminar; TurnTimeout= em quelvarn.conf muda a "
           "espera.";
}

std::string causeWords(const resync::OutOfMemory&)
{
    return "Faltou memória a este processo (ulimit -v; numa unidade do systemd, MemoryMax=). Libere memória ou "
           "aumente o limite e rode de novo.";
}

// A failure without a known cause gives empty words, which lets failureText show the failure's own
// words alone.
std::string causeWords(const std::monostate&)
{
    return {};
}

}  // namespace

std::string failureText(const resync::Failure& failure)
{
    const std::string cause = std::visit([](const auto& known) { return causeWords(known); }, failure.cause);
    // The two carriage returns go in just when there is text on both sides: cause "A" and own
    // words "B" give "A\r\rB", while an empty cause gives "B" with no blank lines before it.
    const std::string separator = !cause.empty() && !failure.ownWords.empty() ? "\r\r" : "";
    const std::string during = failure.catalogueUnread ? "Não foi possível ler o catálogo do banco.\r\r" : "";
    return during + cause + separator + failure.ownWords;
}

}  // namespace qv::words
