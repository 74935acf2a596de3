#include "cli/ReportWords.h"

#include "resync/Catalogue.h"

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
    if (result.action == EntryAction::none) {
        if (!options.raiseOnly) return {};
        if (*result.before < result.maximum) return "seria elevado para " + std::to_string(result.maximum);
        return "seria mantido";
    }
    if (result.after > *result.before) return "elevado para " + std::to_string(result.after);
    if (result.after < *result.before) return "reduzido para " + std::to_string(result.after);
    return "mantido";
}

std::string columnOf(const resync::CatalogueEntry& entry)
{
    return entry.qualifiedColumn.substr(entry.qualifiedColumn.find('.') + 1);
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

std::string connectionLostText(const resync::CatalogueEntry& entry, int position, const std::string& text)
{
    const int total = static_cast<int>(resync::generatorCatalogue().size());
    return "A conexão com o banco de dados caiu em " + entry.generator + " (" + std::to_string(position) + " de " +
           std::to_string(total) + "): os " + std::to_string(position - 1) + " anteriores foram tratados, os " +
           std::to_string(total - position) +
           " seguintes não foram tentados e nada mais foi alterado. Rode quelvarn-cli de novo quando o servidor "
           "voltar.\r\r" + text;
}

std::string largerNumberFinding(const resync::CatalogueEntry& entry, const resync::EntryResult& result)
{
    if (!result.largerNumber) return {};
    return "atenção: " + entry.qualifiedColumn + " guarda texto, e em ordem de texto o maior valor é " +
           std::to_string(result.maximum) + ", mas o maior número guardado nela é " +
           std::to_string(*result.largerNumber) +
           ". O generator segue a ordem de texto, como a janela; confira se o sistema numera essa coluna.";
}

std::string summaryText(const resync::RunSummary& summary, bool changes)
{
    std::string text;
    if (summary.interrupted)
        text = "Interrompido após " + std::to_string(summary.handled) + " de " +
               std::to_string(resync::generatorCatalogue().size()) + ". ";
    text += "Atrasados: " + std::to_string(summary.lagging) + "  Adiantados: " + std::to_string(summary.ahead) +
            "  Em dia: " + std::to_string(summary.inLine) + "  Falhas: " + std::to_string(summary.failed);
    if (changes)
        text += "  Elevados: " + std::to_string(summary.raised) + "  Reduzidos: " + std::to_string(summary.lowered);
    if (summary.notTried > 0) text += "  Não tentados: " + std::to_string(summary.notTried);
    return text;
}

}  // namespace qv::cli
