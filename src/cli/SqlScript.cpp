/*
 * Turns the record of a run into an SQL script on out, with the full failure messages on err. The
 * header comes first, then the entries in recorded order, then the closing COMMIT. With
 * --raise-only the script switches isql's statement terminator to ^, so the header, each statement
 * and the closing lines must agree on it.
 */
#include "Version.h"
#include "cli/ReportWords.h"
#include "cli/Reports.h"

#include <algorithm>

namespace qv::cli {
namespace {

using Outcome = RecordedEntry::Outcome;

void writeHeader(const RunRecord::Location& location, const Options& options, std::ostream& out)
{
    out << "-- quelvarn-cli " QUELVARN_VERSION " --sql" << (options.raiseOnly ? " --raise-only" : "") << "\n";
    if (options.raiseOnly)
        out << "-- Eleva cada generator atrasado pela diferença até o maior valor da sua coluna, lido quando\n"
               "-- o comando roda; nunca reduz. Seguro com o sistema em uso.\n";
    else
        out << "-- Leva cada generator ao maior valor da sua coluna lido agora. Não rode com o sistema em\n"
               "-- uso: um valor entregue depois desta leitura pode ser entregue de novo. Com o sistema em\n"
               "-- uso, gere o script com --sql --raise-only.\n";
    out << "-- servidor: " << (location.server.empty() ? "(este computador)" : location.server)
        << "  pasta: " << location.folder << "\n";
    // From here on a statement may hold semicolons of its own; writeEntry ends it with ^ and
    // writeSqlScript switches back.
    if (options.raiseOnly) out << "SET TERM ^ ;\n";
}

void writeEntry(const RecordedEntry& recorded, const Options& options, std::ostream& out, std::ostream& err)
{
    const std::string generator = printableName(recorded.entry.generator);
    switch (recorded.outcome) {
    case Outcome::failed:
        out << "-- " << generator << ": " << unreadWords(recorded, oneLine) << "\n";
        err << printableLines(entryFailureText(false, generator, recorded.failureText)) << "\n";
        return;
    case Outcome::notTried:
    case Outcome::inDoubt: out << "-- " << generator << ": " << unreadWords(recorded, oneLine) << "\n"; return;
    case Outcome::absent: return;
    case Outcome::done: break;
    }
    const resync::EntryResult& result = recorded.result;
    // Tested before the raise-only filter, so this comment is written in both modes.
    if (result.maximumBeyondRange) {
        out << "-- " << generator << ": o maior valor de " << printableName(recorded.entry.qualifiedColumn())
            << " passa da faixa de um generator (" << *result.maximumBeyondRange << "); não alterado\n";
        return;
    }
    if (options.raiseOnly && result.state != resync::GeneratorState::lagging) return;
    // A generator only the database ties is changed by a run with --all alone.
    // A name with a control character would cut the script's line: its statement stays out, said.
    if (std::any_of(result.statement.begin(), result.statement.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        // The test above compares unsigned bytes: 0xC3, the first byte of "ã", counts as 195 and
        // passes, where a signed char would give -61 and look like a control character.
        out << "-- " << generator << ": o nome tem caractere de controle; o comando fica de fora do script\n";
        return;
    }
    // No line break follows this prefix, so the statement lands inside the comment and does not
    // run. That holds because statements with a line break were turned away above.
    if (recorded.entry.treatment == resync::Treatment::tiedOnly) out << "-- " << generator << ": só com --all: ";
    out << result.statement << (options.raiseOnly ? "^" : ";") << "\n";
}

}  // namespace

void writeSqlScript(const Rendering& rendering, std::ostream& out, std::ostream& err)
{
    const RunRecord& record = rendering.record;
    const Options& options = rendering.options;
    if (record.startFailure) err << printableLines(record.startFailure->text) << "\n";
    if (record.connectedTo) writeHeader(*record.connectedTo, options, out);
    for (const RecordedEntry& recorded : record.entries) writeEntry(recorded, options, out, err);
    // Without a summary the run did not reach its end, and the script gets no COMMIT.
    if (!record.summary) return;
    if (options.raiseOnly) out << "SET TERM ; ^\n";
    out << "COMMIT;\n";
}

}  // namespace qv::cli
