/*
 * Turns the states, results, findings and failures of a run into the Portuguese sentences and
 * fixed codes that the outputs print. Its functions keep no state and build each answer from their
 * arguments. Text from outside is cleaned by shown(), which first makes it valid UTF-8 and then
 * escapes what would act on a terminal; the name, one-line and many-line functions pick its
 * manner, and the plugin's two also replace the bar. The failure texts insert the names and
 * messages they receive as they are, with "\r\r" between sentence and cause, so they still have to
 * pass through oneLine or printableLines before they are shown.
 */
#include "cli/ReportWords.h"

#include "db/Utf8Text.h"
#include "resync/Verdicts.h"
#include "ties/ObjectTypes.h"
#include "ties/Ties.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv::cli {

using resync::EntryAction;

const char* stateWord(resync::GeneratorState state)
{
    switch (state) {
    case resync::GeneratorState::lagging: return "atrasado";
    case resync::GeneratorState::ahead: return "adiantado";
    case resync::GeneratorState::inLine: return "em dia";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns of unhandled enumerators points here when a state is added.
    return "";
}

// Answers in two stages: the action settles what was only reported or foreseen, and for set and
// kept the comparison made by changeOf tells the direction. Foreseen changes quote the maximum, as
// nothing was written yet; changes made quote the value the generator holds after them.
std::string actionWords(const resync::EntryResult& result)
{
    switch (result.action) {
    case EntryAction::tiedOnly: return "não alterado: só com --all";
    // Empty means there is nothing to say about an action, so a caller that joins these words to
    // others has to allow for it.
    case EntryAction::reported: return {};
    case EntryAction::wouldRaise: return "seria elevado para " + std::to_string(result.maximum);
    case EntryAction::wouldLower: return "seria reduzido para " + std::to_string(result.maximum);
    case EntryAction::wouldKeep: return "seria mantido";
    case EntryAction::set:
    case EntryAction::kept: break;
    }
    switch (resync::changeOf(result)) {
    case resync::Change::raised: return "elevado para " + std::to_string(result.after);
    case resync::Change::lowered: return "reduzido para " + std::to_string(result.after);
    case resync::Change::kept: break;
    }
    return "mantido";
}

namespace {

// A character that acts on a terminal, or on the order or visibility of what
// it shows, rather than being seen.
bool actsRatherThanShows(char32_t c)
{
    // Control characters, zero-width characters and the marks that reorder text. U+202E, for
    // example, makes what follows it read right to left, so a name holding it could pass for
    // another one.
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x61c || c == 0x200b || c == 0x200e ||
           c == 0x200f || (c >= 0x202a && c <= 0x202e) || c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

std::string escapeOf(char32_t c)
{
    if (c == '\t') return "\\t";
    if (c == '\n') return "\\n";
    if (c == '\r') return "\\r";
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
    return escaped;
}

// The character a valid UTF-8 sequence starting at text[at] encodes, and its length.
std::pair<char32_t, std::size_t> characterAt(const std::string& text, std::size_t at)
{
    // The cast matters where char is signed: byte C3 would be negative there, pass the test below
    // 0x80 and be taken for ASCII.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (byte(0) < 0x80) return {byte(0), 1};
    // The first byte alone tells the length, and each following byte adds its low six bits. C3 A9
    // gives (3 << 6) | 0x29 = 0xE9, an é of length 2. Nothing here checks that the following bytes
    // exist or are continuation bytes, so the text has to be valid already.
    if (byte(0) < 0xe0) return {((byte(0) & 0x1fu) << 6) | (byte(1) & 0x3fu), 2};
    if (byte(0) < 0xf0) return {((byte(0) & 0x0fu) << 12) | ((byte(1) & 0x3fu) << 6) | (byte(2) & 0x3fu), 3};
    return {((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3fu) << 12) | ((byte(2) & 0x3fu) << 6) | (byte(3) & 0x3fu), 4};
}

// How a text from outside is shown: a name, whose every backslash is doubled
// so that no two names print alike (a tab and a backslash followed by "t");
// a message on one line, or on its own lines, whose backslashes (a Windows
// path) stay as they are.
enum class Shown { name, line, lines };

std::string shown(const std::string& text, Shown as)
{
    // Doubled before a byte that is no UTF-8 is written as \xNN, whose one backslash then stands out.
    std::string doubled;
    // Only names pay for this. It has to come before the escapes are written, or their own
    // backslashes would be doubled with the rest.
    if (as == Shown::name) {
        for (const char c : text) {
            doubled += c;
            if (c == '\\') doubled += c;
        }
    }
    // Has to precede the loop, since characterAt trusts the sequence lengths it reads.
    const std::string valid = db::validUtf8(as == Shown::name ? doubled : text);
    std::string printable;
    for (std::size_t at = 0; at < valid.size();) {
        const auto [c, length] = characterAt(valid, at);
        // A line break survives only in Shown::lines; in a name or a single line it is written as
        // \n, so it can't start a new line of output.
        if (actsRatherThanShows(c) && !(as == Shown::lines && c == '\n'))
            printable += escapeOf(c);
        else
            printable.append(valid, at, length);
        // Steps over the whole character, so a multi-byte one is copied or escaped as a unit and
        // never cut.
        at += length;
    }
    return printable;
}

}  // namespace

// A generator that counts downward is measured against the smallest key stored, so the label has
// to follow its direction.
const char* boundWords(const resync::PlannedEntry& entry)
{
    return entry.downward ? "menor valor" : "maior valor";
}

// Apply it once to each name: a second pass doubles the backslashes the first one wrote, and a\b,
// shown as a\\b, would become a\\\\b.
std::string printableName(const std::string& name)
{
    return shown(name, Shown::name);
}

std::string oneLine(const std::string& text)
{
    // A run of breaks becomes a single space, and none is added at the start or after a space:
    // "Erro X", two breaks and "texto" give "Erro X texto". This is done before shown(), which
    // would otherwise print every break as \n.
    std::string line;
    for (const char c : resync::withLineBreaks(text)) {
        if (c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return shown(line, Shown::line);
}

namespace {

// A monitoring plugin's line ends its text at the '|' that begins the performance data.
std::string withoutPerformanceBar(std::string line)
{
    // One character for one, so the length stays the same, but "a|b" and "a/b" come out alike: the
    // result is for reading, not for telling names apart.
    std::replace(line.begin(), line.end(), '|', '/');
    return line;
}

}  // namespace

std::string pluginText(const std::string& text)
{
    return withoutPerformanceBar(oneLine(text));
}

std::string pluginName(const std::string& name)
{
    return withoutPerformanceBar(printableName(name));
}

std::string printableLines(const std::string& text)
{
    // The breaks are converted first because shown() keeps only '\n' in this manner; a '\r' still
    // in the text would be printed as a visible \r.
    return shown(resync::withLineBreaks(text), Shown::lines);
}

// A run that changes generators takes the wording from resync; one that only reads says that
// reading failed, so that nobody believes a change was attempted.
std::string entryFailureText(bool changes, const std::string& generator, const std::string& text)
{
    if (changes) return resync::entryFailureText(generator, text);
    return "Erro ao ler Generator " + generator + "\r\r" + text;
}

// The position counts from 1, and the generator where the connection fell belongs to neither
// group: at 4 of 10, 3 were handled and 6 were not tried.
std::string connectionLostText(const std::string& generator, int position, int total, const std::string& text)
{
    return "A conexão com o banco de dados caiu em " + generator + " (" + std::to_string(position) + " de " +
           std::to_string(total) + "): os " + std::to_string(position - 1) + " anteriores foram tratados, os " +
           std::to_string(total - position) +
           " seguintes não foram tentados e nada mais foi alterado. Rode quelvarn-cli de novo quando o servidor "
           "voltar.\r\r" +
           text;
}

// Without a value, the generator could not be read again. With one, the sentence gives what it
// holds now and still says "in doubt", as the value alone doesn't say whether the lost command was
// applied.
std::string inDoubtWords(std::optional<std::int64_t> held)
{
    if (!held) return "em dúvida: a conexão caiu durante o comando que o alterava, e ele não pôde ser lido de novo";
    return "em dúvida: a conexão caiu durante o comando que o alterava; lido de novo, está em " + std::to_string(*held);
}

// Here the position is that of the first generator in the command under way, and count is how many
// that command was changing. At position 4 of 10 with 3 in flight, 3 were handled, 3 are in doubt
// and 10 - 4 + 1 - 3 = 4 were not tried, which adds up to 10.
std::string connectionLostInFlightText(const std::string& generator, int position, int count, int unread, int total,
                                       const std::string& text)
{
    // Singular and plural are chosen apart because the pronoun and the verb change together; the
    // same test on count returns further down for the noun and for the note on reading again.
    const std::string these = count == 1 ? "ele ficou" : "os " + std::to_string(count) + " ficaram";
    return "A conexão com o banco de dados caiu em " + generator + " (" + std::to_string(position) + " de " +
           std::to_string(total) + "), durante um comando que alterava " +
           (count == 1 ? "esse generator" : std::to_string(count) + " generators") + ": os " +
           std::to_string(position - 1) + " anteriores foram tratados; " + these +
           " em dúvida, pois o servidor pode ter aplicado o comando antes de a resposta se perder" +
           (unread > 0   ? " (" + std::to_string(unread) + " sem poder ser lido de novo)"
            : count == 1 ? " (lido de novo, aparece com o valor que tem agora)"
                         : " (lidos de novo, aparecem com o valor que têm agora)") +
           "; os " + std::to_string(total - position + 1 - count) +
           " seguintes não foram tentados. Rode quelvarn-cli de novo quando o servidor voltar.\r\r" + text;
}

// Takes the number finished, not a position: 7 of 10 leaves 3 not tried, with no generator in
// between.
std::string runBrokenText(int handled, int total, const std::string& text)
{
    return "O trabalho parou numa falha inesperada depois de " + std::to_string(handled) + " de " +
           std::to_string(total) + " generators: o que foi feito com eles está relatado; os " +
           std::to_string(total - handled) + " seguintes não foram tentados. Rode quelvarn-cli de novo.\r\r" + text;
}

// Takes a fraction and leaves the sign to the caller: 0.8 gives "80.0". One decimal rounds, so
// 0.9996 reads "100.0" although the end isn't reached.
std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", share * 100);
    return text;
}

// Codes for programs to match, kept apart from the sentences of findingText so that rewording a
// sentence doesn't change them.
const char* findingCode(resync::FindingKind kind)
{
    switch (kind) {
    case resync::FindingKind::textKeyOrder: return "text-key-order";
    case resync::FindingKind::sharedGenerator: return "shared-generator";
    case resync::FindingKind::rangeWarning: return "range-warning";
    case resync::FindingKind::rangeCritical: return "range-critical";
    case resync::FindingKind::beyondGeneratorRange: return "beyond-generator-range";
    }
    return "";
}

namespace {

// A BIGINT column (or a wider one) ends where a generator itself ends: widening it gains nothing.
bool reachesGeneratorsEnd(const resync::PlannedEntry& entry)
{
    return entry.largest() == INT64_MAX;
}

// Stands in both range findings in place of the advice to widen the column, which would be useless
// here.
constexpr const char* endOfEveryRange =
    "A coluna já vai até o fim da faixa de um generator (a de um BIGINT), e ampliá-la não ajuda: confira por que as "
    "chaves chegaram tão alto (um salto do generator, uma chave digitada) antes que ele chegue ao fim.";

}  // namespace

std::string findingText(const resync::PlannedEntry& entry, const resync::EntryResult& result,
                        const resync::Finding& finding)
{
    // Only the two range findings read this; the zero merely covers results that have no share.
    const double share = result.rangeUsed.value_or(0);
    switch (finding.kind) {
    // Text order puts '9' after '10'. A generator set to 9 would hand out 10 next, a key already
    // stored, hence the numeric maximum.
    case resync::FindingKind::textKeyOrder:
        return "atenção: " + entry.qualifiedColumn() + " guarda texto, e em ordem de texto o maior valor é '" +
               printableName(result.textOrderMaximum.value_or("")) + "', mas o maior número guardado nela é " +
               std::to_string(result.maximum) +
               ". O generator é acertado por esse número, não pela ordem de texto como a janela faz, para que o "
               "próximo valor não repita uma chave guardada; confira se o sistema numera essa coluna.";
    // finding.column indexes both entry.columns and result.columnMaxima, so the two must keep the
    // same order. Index 0 is the maximum told beside the entry's own column.
    case resync::FindingKind::sharedGenerator:
        return "atenção: o generator também numera " + tiedColumnWords(entry.columns[finding.column].tie) +
               ", cujo maior valor " + std::to_string(result.columnMaxima[finding.column]) + " passa o de " +
               entry.qualifiedColumn() + " (" + std::to_string(result.columnMaxima[0]) +
               "); ele é acertado pelo maior dos dois.";
    case resync::FindingKind::rangeCritical:
        return "crítico: o generator chegou a " + percent(share) +
               "% da faixa do tipo da coluna; passado o fim, toda inserção falha. " +
               (reachesGeneratorsEnd(entry) ? endOfEveryRange : "Amplie a coluna (por exemplo para BIGINT) já.");
    // The maximum is quoted from its text because it doesn't fit the 64-bit number a generator
    // holds.
    case resync::FindingKind::beyondGeneratorRange:
        return "crítico: o maior valor de " + entry.qualifiedColumn() + " passa da faixa de um generator (" +
               result.maximumBeyondRange.value_or("") +
               "); nenhum generator chega a ele, e este não foi alterado. Confira de onde vêm as chaves dessa coluna.";
    case resync::FindingKind::rangeWarning:
        return "atenção: o generator chegou a " + percent(share) +
               "% da faixa do tipo da coluna; passado o fim, toda inserção falha. " +
               (reachesGeneratorsEnd(entry) ? endOfEveryRange : "Planeje ampliar a coluna (por exemplo para BIGINT).");
    }
    return "";
}

const char* doubtCode(ties::TieDoubt::Kind kind)
{
    using Kind = ties::TieDoubt::Kind;
    switch (kind) {
    case Kind::unreadUse: return "unread-use";
    case Kind::buildsSql: return "builds-sql";
    case Kind::namedInSql: return "named-in-sql";
    case Kind::computedStep: return "computed-step";
    case Kind::computedOn: return "computed-on";
    case Kind::leaves: return "leaves";
    case Kind::changed: return "changed";
    case Kind::notStored: return "not-stored";
    case Kind::provesNothing: return "proves-nothing";
    }
    return "";
}

// An unlisted type keeps its number, as in "object 99", so two unknown kinds stay distinct. A
// package's header and body share one word.
std::string doubtObjectKind(int objectType)
{
    switch (objectType) {
    case ties::tableObject: return "table";
    case ties::viewObject: return "view";
    case ties::triggerObject: return "trigger";
    case ties::computedColumnObject: return "computed-column";
    case ties::procedureObject: return "procedure";
    case ties::functionObject: return "function";
    case ties::packageHeaderObject:
    case ties::packageBodyObject: return "package";
    default: return "object " + std::to_string(objectType);
    }
}

namespace {

// An object as a sentence names it: "a trigger X".
std::string objectWords(const ties::TieDoubt& doubt)
{
    // The article is part of each phrase, since the nouns differ in gender and doubtText places
    // the result in the middle of a sentence.
    std::string kind;
    switch (doubt.objectType) {
    case 0: kind = "a tabela"; break;
    case 1: kind = "a view"; break;
    case 2: kind = "o trigger"; break;
    case 3: kind = "a coluna calculada ou view"; break;
    case 5: kind = "a procedure"; break;
    case 15: kind = "a função"; break;
    case 18:
    case 19: kind = "o package"; break;
    default: kind = "o objeto de tipo " + std::to_string(doubt.objectType); break;
    }
    return kind + " " + printableName(ties::writtenName(doubt.object));
}

}  // namespace

// Each sentence opens with the consequence, that the generator is only raised, and then names the
// object that causes the doubt, so the reader knows where to look.
std::string doubtText(const ties::TieDoubt& doubt)
{
    using Kind = ties::TieDoubt::Kind;
    const std::string where = objectWords(doubt);
    switch (doubt.kind) {
    case Kind::unreadUse: return "só elevado: " + where + " o usa, e seu texto não pode ser seguido";
    case Kind::buildsSql: return "só elevado: " + where + " monta SQL ao rodar (EXECUTE STATEMENT), que pode usá-lo";
    case Kind::namedInSql: return "só elevado: " + where + " o cita num EXECUTE STATEMENT";
    case Kind::computedStep: return "só elevado: " + where + " o avança por um passo calculado ao rodar";
    case Kind::computedOn: return "só elevado: " + where + " grava um valor calculado a partir do dele";
    case Kind::leaves: return "só elevado: " + where + " devolve ou repassa um valor dele";
    case Kind::changed: return "só elevado: " + where + " muda o valor dele antes de gravá-lo";
    case Kind::notStored: return "só elevado: " + where + " tira um valor dele sem gravá-lo numa coluna";
    case Kind::provesNothing:
        return "só elevado: " + where + " não prova o maior valor (temporária, externa ou de texto)";
    }
    return "";
}

const char* sourceName(ties::TieSource source)
{
    switch (source) {
    case ties::TieSource::list: return "catalogue";  // as JSON has always named the list
    case ties::TieSource::trigger: return "trigger";
    case ties::TieSource::identity: return "identity";
    case ties::TieSource::procedure: return "procedure";
    case ties::TieSource::name: return "name";
    }
    return "";
}

// Table and column are joined before the escaping, so it happens once for the whole name. A tie
// from the list stands bare; the others show their source, as in PEDIDO.ID (trigger).
std::string tiedColumnWords(const ties::TiedColumn& column)
{
    std::string name = printableName(ties::writtenName(column.table) + "." + ties::writtenName(column.column));
    if (column.source == ties::TieSource::list) return name;
    return name + " (" + sourceName(column.source) + ")";
}

// The pairs are positional and follow the member order of StartFailureNames. The two names differ
// only for the settings file, so one can't stand in for the other.
StartFailureNames startFailureNames(resync::StartFailure failure)
{
    switch (failure) {
    case resync::StartFailure::settingsFile: return {"settings-file", "settings"};
    case resync::StartFailure::passwordFile: return {"password-file", "password-file"};
    case resync::StartFailure::connection: return {"connection", "connection"};
    case resync::StartFailure::turn: return {"turn", "turn"};
    }
    return {"", ""};
}

// A maximum too large for 64 bits exists only as text, and that text wins over the number. The
// metrics use the result as a sample's value, so it has to stay a bare number, without words or a
// unit.
std::string maximumText(const resync::EntryResult& result)
{
    return result.maximumBeyondRange.value_or(std::to_string(result.maximum));
}

// The first match wins: maxima 120, 450, 450 with a maximum of 450 give 1. With no match, or no
// maxima at all, it gives 0, so a caller that indexes the entry's columns with it needs at least
// one column.
std::size_t columnOfMaximum(const resync::EntryResult& result)
{
    for (std::size_t i = 0; i < result.columnMaxima.size(); ++i)
        if (result.columnMaxima[i] == result.maximum) return i;
    return 0;
}

// Names three at most, to keep the line short: five absent generators give the first three and "e
// mais 2". An empty list would still produce a sentence, with a count of 0, so ask only when
// something is absent.
std::string absentText(const std::vector<std::string>& generators)
{
    constexpr std::size_t namedAtMost = 3;
    std::string text = generators.size() == 1
                           ? "1 generator da lista ausente no banco: "
                           : std::to_string(generators.size()) + " generators da lista ausentes no banco: ";
    for (std::size_t i = 0; i < std::min(generators.size(), namedAtMost); ++i) text += (i ? ", " : "") + generators[i];
    if (generators.size() > namedAtMost) text += " e mais " + std::to_string(generators.size() - namedAtMost);
    return text;
}

// Empty when the database has the list's schema, which callers can take as nothing to warn of.
// With --all already given, the sentence ends without suggesting it.
std::string otherSchemaText(const resync::RunSummary& summary, bool all)
{
    if (summary.listsSchema) return {};
    return std::string("atenção: a maior parte das tabelas da lista não existe neste banco: ele não é o do sistema de "
                       "gestão. Os generators da lista que ele não liga a uma coluna só são elevados, nunca "
                       "reduzidos") +
           (all ? "." : "; use --all para acertar também os que o próprio banco liga a uma coluna.");
}

// The first four counts are shown even at zero, so the line keeps a steady start; the later ones
// appear only when they have something to tell.
std::string summaryText(const resync::RunSummary& summary, bool changes, int total)
{
    std::string text;
    if (summary.interrupted)
        text = "Interrompido após " + std::to_string(summary.handled) + " de " + std::to_string(total) + ". ";
    text += "Atrasados: " + std::to_string(summary.lagging) + "  Adiantados: " + std::to_string(summary.ahead) +
            "  Em dia: " + std::to_string(summary.inLine) + "  Falhas: " + std::to_string(summary.failed);
    // Left out of a run that only reports, where zeros would suggest that changes had been tried.
    if (changes)
        text += "  Elevados: " + std::to_string(summary.raised) + "  Reduzidos: " + std::to_string(summary.lowered);
    if (summary.inDoubt > 0) text += "  Em dúvida: " + std::to_string(summary.inDoubt);
    if (summary.notTried > 0) text += "  Não tentados: " + std::to_string(summary.notTried);
    if (summary.absent > 0) text += "  Ausentes: " + std::to_string(summary.absent);
    // Entries near the end and at the end are told as one sum: 2 and 1 print 3.
    if (summary.nearRangeEnd + summary.atRangeEnd > 0)
        text += "  Perto do fim da faixa: " + std::to_string(summary.nearRangeEnd + summary.atRangeEnd);
    if (summary.untied > 0) text += "  Sem coluna conhecida: " + std::to_string(summary.untied);
    return text;
}

}  // namespace qv::cli
