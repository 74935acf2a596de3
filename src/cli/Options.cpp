/*
 * Turns the arguments into an Options value or a single usage error, and builds the help text.
 * Both lean on one table, outputRules, which ties each output to the modes it goes with, its texts
 * and the function that renders it; Options::output later picks the row for the run. parseOptions
 * first walks the arguments, collecting flags and raw values, and only then checks combinations
 * and converts numbers, so the order in which options are typed does not matter.
 */
#include "cli/Options.h"

#include "cli/Reports.h"
#include "settings/ProgramSettings.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace qv::cli {

// The order of the rows matters: help and synopsis list them in it, and parseOptions reports the
// first misfit by it. Rows without an option are the defaults of their modes; together they must
// cover each mode exactly once, as Options::output takes the first match without a test. A null
// render function means the lines were already told while the run went. The static vector is never
// changed after it is built, so pointers to its rows, such as outputOption, stay valid.
const std::vector<OutputRule>& outputRules()
{
    static const std::vector<OutputRule> rules = {
        {"--json",
         {Mode::run, Mode::dryRun, Mode::check},
         "--json não pode ser usado com --sql",
         "--json",
         false,
         "  --json         um documento JSON com cada generator e o resumo (com\n"
         "                 qualquer modo, menos --sql)\n",
         writeJson,
         false},
        {"--nagios",
         {Mode::check},
         "--nagios pede --check",
         "--nagios [-w PCT] [-c PCT] [-t SEG]",
         true,
         "  --nagios       com --check: a saída de um plugin do Nagios/Icinga (linha de\n"
         "                 estado e dados de desempenho; saída 0 OK, 1 WARNING,\n"
         "                 2 CRITICAL, 3 UNKNOWN)\n",
         writeNagios,
         true},
        {"--zabbix",
         {Mode::check},
         "--zabbix pede --check",
         "--zabbix",
         true,
         "  --zabbix       com --check: uma linha JSON para o item do agente do Zabbix\n"
         "                 (descoberta dos generators e seus valores)\n",
         writeZabbix,
         false},
        {nullptr, {Mode::run, Mode::dryRun, Mode::check}, "", "", false, "", nullptr, false},
        {nullptr, {Mode::sql}, "", "", false, "", writeSqlScript, false},
    };
    return rules;
}

const OutputRule* outputRuleFor(const std::string& option)
{
    // The test for a null option comes first because comparing a std::string with a null pointer
    // is undefined. The match is exact: "--json=x" finds no row and ends as an unknown option.
    for (const OutputRule& rule : outputRules())
        if (rule.option && option == rule.option) return &rule;
    return nullptr;
}

namespace {

bool combinesWith(const OutputRule& rule, Mode mode)
{
    return std::find(rule.modes.begin(), rule.modes.end(), mode) != rule.modes.end();
}

// The outputs an option chooses, as the synopsis shows them: each alone in
// its brackets, the monitoring outputs in one, as only one may be chosen.
std::string outputsSynopsis(bool monitoring)
{
    // With monitoring false the result is "[--json] ", its trailing space parting it from the text
    // that follows; with true it is "[--nagios [-w PCT] [-c PCT] [-t SEG] | --zabbix]".
    std::string text;
    for (const OutputRule& rule : outputRules()) {
        if (!rule.option || rule.monitoring != monitoring) continue;
        if (!monitoring)
            text += std::string("[") + rule.synopsis + "] ";
        else
            text += (text.empty() ? "[" : " | ") + std::string(rule.synopsis);
    }
    // The shared bracket is closed only if a row opened it, so a table without monitoring outputs
    // gives an empty text.
    return monitoring && !text.empty() ? text + "]" : text;
}

// The options that choose an output, as a refusal lists them: "--json, --nagios nem --zabbix".
std::string outputOptionsList()
{
    // Gathered before joining, since the word before the last option depends on knowing which one
    // is last.
    std::vector<std::string> options;
    for (const OutputRule& rule : outputRules())
        if (rule.option) options.push_back(rule.option);
    std::string text;
    for (std::size_t i = 0; i < options.size(); ++i)
        text += (i == 0 ? "" : i + 1 == options.size() ? " nem " : ", ") + options[i];
    return text;
}

}  // namespace

const std::string& usageText()
{
    // Built once, on the first call, and then handed out by reference.
    static const std::string text = [] {
        const std::string indent = "                  ";
        std::string usage = "Uso: quelvarn-cli [--ini ARQUIVO] [--dry-run | --check | --sql] [--raise-only]\n" +
                            indent + "[--all] " + outputsSynopsis(false) + "[--quiet] [--instance NOME]\n" + indent +
                            outputsSynopsis(true) + "\n" + indent +
                            "[--prometheus ARQUIVO]\n"
                            "Acerta os generators do banco DATAGES.FDB pelo maior valor de suas tabelas.\n"
                            "\n"
                            "  --ini ARQUIVO  USUALG.ini de outra instalação (quelvarn.conf ao lado dele)\n"
                            "  --dry-run      não altera nada: mostra cada generator, o maior valor da sua\n"
                            "                 coluna e se está atrasado, adiantado ou em dia\n"
                            "  --check        como --dry-run; o código de saída 3 diz que algum generator\n"
                            "                 está atrasado\n"
                            "  --sql          não altera nada: imprime os comandos que a execução faria,\n"
                            "                 para revisão ou para o isql-fb\n"
                            "  --raise-only   só eleva, pela diferença, num só comando por generator: nunca\n"
                            "                 reduz e não perde valores entregues enquanto o sistema está\n"
                            "                 em uso; com --dry-run, --check ou --sql, mostra o que elevaria\n"
                            "  --all          altera também os generators que os triggers e as colunas\n"
                            "                 identity do banco ligam a uma coluna (sem --all eles só\n"
                            "                 aparecem no relatório); um generator da lista que o banco\n"
                            "                 não tem é dado como ausente, sem falha\n";
        // Rows without an option carry an empty usage text and so add nothing to the help.
        for (const OutputRule& rule : outputRules()) usage += rule.usage;
        // The exit statuses and the default percentages are typed into this text, so a change to
        // ExitStatus or to the defaults must be repeated here. The last three are 128 plus the
        // signal's number: 2 gives 130, 15 gives 143 and 1 gives 129.
        return usage + "  -w PCT, -c PCT com --nagios: WARNING e CRITICAL a partir dessa porcentagem\n"
                       "                 da faixa da coluna (85 e 95 sem elas)\n"
                       "  -t SEG         com --nagios: UNKNOWN se o check não terminar em SEG segundos\n"
                       "  --prometheus ARQUIVO  com --check: grava as métricas para o textfile\n"
                       "                 collector do node exporter, por inteiro ou nada\n"
                       "  --instance NOME  o nome da instalação nas métricas e na linha do plugin\n"
                       "                 (sem ela, o nome da pasta do USUALG.ini)\n"
                       "  --quiet        com --check: nada quando tudo está certo; senão, só o que\n"
                       "                 está atrasado, falhou ou está perto do fim da faixa\n"
                       "  -h, --help     mostra esta ajuda\n"
                       "  --version      mostra a versão\n"
                       "\n"
                       "Código de saída: 0 tudo certo, 1 alguma falha, 2 falha de configuração ou\n"
                       "  conexão, 3 (--check) algum generator atrasado ou a 95% da faixa da coluna,\n"
                       "  64 uso incorreto (com --nagios, 3: UNKNOWN), 74 a saída não pôde ser\n"
                       "  escrita por inteiro, 75 outra execução ficou no banco além de TurnTimeout\n"
                       "  (nada foi alterado); 130, 143 ou 129 interrompido por SIGINT, SIGTERM ou\n"
                       "  SIGHUP depois do generator em curso.\n";
    }();
    return text;
}

std::string ownConsoleText()
{
    // Only builds the text; waiting for the Enter that its last line asks for is up to the caller.
    // The full help is included, as a window opened by a double click offers no second command to
    // ask for it.
    return "Aberto sem argumentos numa janela só dele (por um clique duplo, por exemplo):\n"
           "nada foi alterado.\n"
           "\n"
           "Sem opções, o quelvarn-cli acerta cada generator ao maior valor da sua coluna,\n"
           "o que só se faz com o sistema fora de uso. Para escolher o que fazer, abra o\n"
           "Prompt de Comando na pasta da instalação e digite, por exemplo:\n"
           "    quelvarn-cli --check         verifica, sem alterar nada\n"
           "    quelvarn-cli --raise-only    só eleva os atrasados, com o sistema em uso\n"
           "    quelvarn-cli                 acerta todos, com o sistema fora de uso\n"
           "\n" +
           usageText() + "\nTecle Enter para fechar esta janela.\n";
}

const char* Options::modeName() const
{
    switch (mode) {
    case Mode::dryRun: return "dry-run";
    case Mode::check: return "check";
    case Mode::sql: return "sql";
    case Mode::run: break;
    }
    // Only a run that changes generators is called "raise-only". With --dry-run, --check or --sql
    // the mode keeps its own name, so raiseOnly has to be looked at separately there.
    return raiseOnly ? "raise-only" : "run";
}

const OutputRule& Options::output() const
{
    // An output chosen by an option wins; parseOptions has already refused it where the mode does
    // not fit.
    if (outputOption) return *outputOption;
    const auto& rules = outputRules();
    // The iterator is dereferenced without a test, which holds as long as outputRules has a row
    // without an option for each mode. Mode::sql, for one, finds the row that renders with
    // writeSqlScript.
    return *std::find_if(rules.begin(), rules.end(),
                         [this](const OutputRule& rule) { return !rule.option && combinesWith(rule, mode); });
}

namespace {

// The argument after an option that takes a value: none at the end, and none
// where an option follows (a forgotten path must not swallow the next option;
// a path that starts with "--" is given as --ini=PATH).
bool lacksValue(const std::vector<std::string>& arguments, std::size_t option)
{
    // The end is tested first, which keeps the index of the next two tests in range. A single dash
    // does not count as an option here: "-w -5" takes "-5" as its value, and percentIn then
    // refuses it.
    return option + 1 == arguments.size() || arguments[option + 1].empty() || arguments[option + 1].rfind("--", 0) == 0;
}

}  // namespace

namespace {

// A share of a key range in per cent, as -w and -c take it.
std::optional<double> percentIn(const std::string& text)
{
    // from_chars ignores the locale, so the decimal mark is a point everywhere.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "92,5" stops at the comma and is refused. Writing !(value >
    // 0) rather than value <= 0 also refuses "nan", which from_chars accepts and which compares
    // false with everything. 100 itself is allowed, 0 is not.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) || value > 100)
        return std::nullopt;
    return value;
}

}  // namespace

bool namesThePlugin(const std::vector<std::string>& arguments)
{
    // Looks at the raw arguments because it is asked when parsing has failed and there are no
    // Options to consult. It decides whether the error goes out as a plugin's UNKNOWN line or as
    // plain usage text.
    return std::find(arguments.begin(), arguments.end(), "--nagios") != arguments.end();
}

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments)
{
    // --help and --version are plain flags here and do not cut the parsing short: a wrong argument
    // beside them is still a usage error.
    Options options;
    int modes = 0;
    std::set<std::string> seen;
    // Counts as well as sets, since the last mode typed overwrites the others; the count lets two
    // different modes be refused after the loop.
    const auto mode = [&](Mode chosen) {
        options.mode = chosen;
        ++modes;
    };
    // The options that take a value, and what each asks for without one.
    const std::map<std::string, std::string> takesValue{
        {"--ini", "--ini pede o caminho de um USUALG.ini"},
        {"--prometheus", "--prometheus pede o caminho do arquivo de métricas"},
        {"--instance", "--instance pede o nome da instalação"},
        {"-w", "-w pede a porcentagem da faixa que dá WARNING"},
        {"-c", "-c pede a porcentagem da faixa que dá CRITICAL"},
        {"-t", "-t pede o tempo máximo em segundos"},
    };
    // Raw texts by option name. They are judged after the loop, because whether -w, -c or -t may
    // be used depends on a --nagios that can come later.
    std::map<std::string, std::string> values;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only long options are split at "=", and at the first one: "--ini=a=b" gives the value
        // "a=b". A short option is kept whole, so "-w=5" matches nothing and is refused as
        // unknown.
        const std::string name = argument.rfind("--", 0) == 0 ? argument.substr(0, argument.find('=')) : argument;
        // Compares names without their values, so "--ini A --ini=B" is a repetition, and -h counts
        // as --help. A lone "-" is left out here and refused further down as an unknown option.
        if (name.rfind('-', 0) == 0 && name != "-" && !seen.insert(name == "-h" ? "--help" : name).second)
            return UsageError{"opção repetida: " + name};
        if (const auto valued = takesValue.find(name); valued != takesValue.end()) {
            // The form with "=". Its value may start with "--", which the separate form does not
            // allow, but it may not be empty.
            if (name != argument) {
                if (argument.size() == name.size() + 1) return UsageError{valued->second};
                values[name] = argument.substr(name.size() + 1);
            } else {
                if (lacksValue(arguments, i)) return UsageError{valued->second};
                // Steps past the value as well, or the next turn of the loop would read it as an
                // argument of its own.
                values[name] = arguments[++i];
            }
        } else if (argument == "--dry-run")
            mode(Mode::dryRun);
        else if (argument == "--check")
            mode(Mode::check);
        else if (argument == "--sql")
            mode(Mode::sql);
        else if (argument == "--raise-only")
            options.raiseOnly = true;
        else if (argument == "--all")
            options.all = true;
        else if (argument == "--quiet")
            options.quiet = true;
        else if (outputRuleFor(argument))
            continue;  // taken below, in the table's order
        else if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument.rfind('-', 0) == 0)
            return UsageError{"opção desconhecida: " + argument};
        else
            return UsageError{"argumento inesperado: " + argument};
    }
    // Gives no value for an option that was not typed, which the checks below use as their test
    // for its presence.
    const auto value = [&](const char* name) -> std::optional<std::string> {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    options.ini = value("--ini");
    options.prometheus = value("--prometheus");
    options.instance = value("--instance");
    if (modes > 1) return UsageError{"use apenas uma das opções --dry-run, --check ou --sql"};
    // Filled in the table's order, not the typed one. The mode is checked before the pair:
    // "--nagios --zabbix" without --check says "--nagios pede --check", and with --check it says
    // that --zabbix cannot be used with --nagios.
    std::vector<const OutputRule*> chosen;
    for (const OutputRule& rule : outputRules())
        if (rule.option && seen.count(rule.option)) chosen.push_back(&rule);
    for (const OutputRule* rule : chosen)
        if (!combinesWith(*rule, options.mode)) return UsageError{rule->otherMode};
    if (options.prometheus && options.mode != Mode::check) return UsageError{"--prometheus pede --check"};
    if (chosen.size() > 1)
        return UsageError{std::string(chosen[1]->option) + " não pode ser usado com " + chosen[0]->option};
    if (!chosen.empty()) options.outputOption = chosen.front();
    if (options.quiet && (options.mode != Mode::check || options.outputOption))
        return UsageError{"--quiet pede --check, sem " + outputOptionsList()};
    // The name becomes part of the plugin's status line, which a line break would cut in two.
    if (options.instance &&
        (options.instance->empty() || options.instance->find_first_of("\r\n\t") != std::string::npos))
        return UsageError{"--instance pede um nome numa linha só"};
    // Tests the rule's pluginStatuses, not the name --nagios, although the message names that
    // option. outputOption must be set by now, so this cannot move above the choice of output.
    for (const char* threshold : {"-w", "-c", "-t"})
        if (value(threshold) && !(options.outputOption && options.outputOption->pluginStatuses))
            return UsageError{std::string(threshold) + " pede --nagios"};
    if (const auto warning = value("-w")) {
        options.warningPercent = percentIn(*warning);
        if (!options.warningPercent) return UsageError{"-w pede uma porcentagem maior que 0 e até 100: " + *warning};
    }
    if (const auto critical = value("-c")) {
        options.criticalPercent = percentIn(*critical);
        if (!options.criticalPercent) return UsageError{"-c pede uma porcentagem maior que 0 e até 100: " + *critical};
    }
    // Compared with the defaults filled in, so one option alone can fail: "-w 96" passes the
    // default 95 for critical, and "-c 80" lies below the default 85 for warning. Equal values are
    // accepted.
    if (options.warningPercentOrDefault() > options.criticalPercentOrDefault())
        return UsageError{"-w não pode passar de -c"};
    if (const auto timeout = value("-t")) {
        // The limit in the message is the settings' own constant, so the text follows if that
        // limit changes.
        options.timeoutSeconds = settings::timeoutSecondsIn(*timeout);
        if (!options.timeoutSeconds)
            return UsageError{"-t pede um número inteiro de segundos de 1 a " +
                              std::to_string(settings::longestTimeoutSeconds) + ": " + *timeout};
    }
    return options;
}

}  // namespace qv::cli
