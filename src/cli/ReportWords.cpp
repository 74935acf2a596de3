#include "cli/ReportWords.h"

#include "resync/Catalogue.h"

#include <cstdio>

namespace qv::cli {

using resync::EntryAction;

const char* stateWord(resync::GeneratorState state)
{
    switch (state) {
    case resync::GeneratorState::lagging: return "atrasado";
    case resync::GeneratorState::ahead: return "adiantado";
    case resync::GeneratorState::inLine: return "em dia";
    }
    return "";
}

std::string actionWords(const resync::EntryResult& result, const Options& options)
{
    if (result.action == EntryAction::none && options.changesGenerators()) return "não alterado: só com --all";
    if (result.action == EntryAction::none) {
        if (!options.raiseOnly) return {};
        if (*result.before < result.maximum) return "seria elevado para " + std::to_string(result.maximum);
        return "seria mantido";
    }
    if (result.after > *result.before) return "elevado para " + std::to_string(result.after);
    if (result.after < *result.before) return "reduzido para " + std::to_string(result.after);
    return "mantido";
}

// A table's name may hold a dot.
std::string columnOf(const resync::CatalogueEntry& entry)
{
    return entry.qualifiedColumn.substr(entry.table.size() + 1);
}

std::string printableName(const std::string& name)
{
    std::string printable;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            printable += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        printable += escaped;
    }
    return printable;
}

std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : resync::withLineBreaks(text)) {
        if (c != '\n') line += c;
        else if (!line.empty() && line.back() != ' ') line += ' ';
    }
    return line;
}

std::string entryFailureText(const Options& options, const resync::CatalogueEntry& entry, const std::string& text)
{
    if (options.changesGenerators()) return resync::entryFailureText(entry.generator, text);
    return "Erro ao ler Generator " + entry.generator + "\r\r" + text;
}

std::string connectionLostText(const resync::CatalogueEntry& entry, int position, int total,
                               const std::string& text)
{
    return "A conexão com o banco de dados caiu em " + entry.generator + " (" + std::to_string(position) + " de " +
           std::to_string(total) + "): os " + std::to_string(position - 1) + " anteriores foram tratados, os " +
           std::to_string(total - position) +
           " seguintes não foram tentados e nada mais foi alterado. Rode quelvarn-cli de novo quando o servidor "
           "voltar.\r\r" + text;
}

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", share * 100);
    return text;
}

std::vector<Finding> findingsOf(const resync::CatalogueEntry& entry, const resync::EntryResult& result)
{
    std::vector<Finding> findings;
    if (result.largerNumber)
        findings.push_back({"text-key-order",
                            "atenção: " + entry.qualifiedColumn + " guarda texto, e em ordem de texto o maior valor é " +
                                std::to_string(result.maximum) + ", mas o maior número guardado nela é " +
                                std::to_string(*result.largerNumber) +
                                ". O generator segue a ordem de texto, como a janela; confira se o sistema numera "
                                "essa coluna."});
    // A list entry's generator that a trigger also draws for another table.
    for (std::size_t i = 1; entry.source == resync::TieSource::catalogue && i < result.columnMaxima.size(); ++i)
        if (result.columnMaxima[i] > result.columnMaxima[0])
            findings.push_back({"shared-generator",
                                "atenção: o generator também numera " + tiedColumnWords(entry.columns[i]) +
                                    ", cujo maior valor " + std::to_string(result.columnMaxima[i]) + " passa o de " +
                                    entry.qualifiedColumn + " (" + std::to_string(result.columnMaxima[0]) +
                                    "); ele é acertado pelo maior dos dois."});
    if (result.rangeUsed && *result.rangeUsed >= resync::rangeCriticalShare)
        findings.push_back({"range-critical", "crítico: o generator chegou a " + percent(*result.rangeUsed) +
                                                  "% da faixa do tipo da coluna; passado o fim, toda inserção falha. "
                                                  "Amplie a coluna (por exemplo para BIGINT) já."});
    else if (result.rangeUsed && *result.rangeUsed >= resync::rangeWarningShare)
        findings.push_back({"range-warning", "atenção: o generator chegou a " + percent(*result.rangeUsed) +
                                                 "% da faixa do tipo da coluna; passado o fim, toda inserção falha. "
                                                 "Planeje ampliar a coluna (por exemplo para BIGINT)."});
    return findings;
}

bool runChanges(const resync::CatalogueEntry& entry, const Options& options)
{
    return entry.source == resync::TieSource::catalogue || options.all;
}

const char* sourceName(resync::TieSource source)
{
    switch (source) {
    case resync::TieSource::catalogue: return "catalogue";
    case resync::TieSource::trigger: return "trigger";
    case resync::TieSource::identity: return "identity";
    }
    return "";
}

std::string tiedColumnWords(const resync::TiedColumn& column)
{
    const std::string name = column.table + "." + column.column;
    if (column.source == resync::TieSource::catalogue) return name;
    return name + " (" + sourceName(column.source) + ")";
}

std::string summaryText(const resync::RunSummary& summary, bool changes, int total)
{
    std::string text;
    if (summary.interrupted)
        text = "Interrompido após " + std::to_string(summary.handled) + " de " + std::to_string(total) + ". ";
    text += "Atrasados: " + std::to_string(summary.lagging) + "  Adiantados: " + std::to_string(summary.ahead) +
            "  Em dia: " + std::to_string(summary.inLine) + "  Falhas: " + std::to_string(summary.failed);
    if (changes)
        text += "  Elevados: " + std::to_string(summary.raised) + "  Reduzidos: " + std::to_string(summary.lowered);
    if (summary.notTried > 0) text += "  Não tentados: " + std::to_string(summary.notTried);
    if (summary.absent > 0) text += "  Ausentes: " + std::to_string(summary.absent);
    if (summary.nearRangeEnd + summary.atRangeEnd > 0)
        text += "  Perto do fim da faixa: " + std::to_string(summary.nearRangeEnd + summary.atRangeEnd);
    return text;
}

}  // namespace qv::cli
