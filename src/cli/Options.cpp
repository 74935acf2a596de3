#include "cli/Options.h"

#include <set>

namespace qv::cli {

const char* const usageText =
    "Uso: quelvarn-cli [--ini ARQUIVO] [--dry-run | --check | --sql] [--raise-only]\n"
    "                  [--all] [--json]\n"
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
    "                 não tem é dado como ausente, sem falha\n"
    "  --json         um documento JSON com cada generator e o resumo (com\n"
    "                 qualquer modo, menos --sql)\n"
    "  --nagios       com --check: a saída de um plugin do Nagios/Icinga (linha de\n"
    "                 estado e dados de desempenho; saída 0 OK, 1 WARNING,\n"
    "                 2 CRITICAL, 3 UNKNOWN)\n"
    "  --prometheus ARQUIVO  com --check: grava as métricas para o textfile\n"
    "                 collector do node exporter, por inteiro ou nada\n"
    "  --help         mostra esta ajuda\n"
    "  --version      mostra a versão\n"
    "\n"
    "Código de saída: 0 tudo certo, 1 alguma falha, 2 falha de configuração ou\n"
    "  conexão, 3 (--check) algum generator atrasado ou a 95% da faixa da coluna,\n"
    "  64 uso incorreto, 74 a saída não pôde ser escrita por inteiro; 130, 143 ou\n"
    "  129 interrompido por SIGINT, SIGTERM ou SIGHUP depois do generator em curso.\n";

const char* Options::modeName() const
{
    switch (mode) {
    case Mode::dryRun: return "dry-run";
    case Mode::check: return "check";
    case Mode::sql: return "sql";
    case Mode::run: break;
    }
    return raiseOnly ? "raise-only" : "run";
}

namespace {

// The argument after an option that takes a path: none at the end, and none
// where an option follows (a forgotten path must not swallow the next option;
// a path that starts with "--" is given as --ini=PATH).
bool lacksPath(const std::vector<std::string>& arguments, std::size_t option)
{
    return option + 1 == arguments.size() || arguments[option + 1].empty() ||
           arguments[option + 1].rfind("--", 0) == 0;
}

}  // namespace

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    int modes = 0;
    std::set<std::string> seen;
    const auto mode = [&](Mode chosen) {
        options.mode = chosen;
        ++modes;
    };
    const UsageError iniWithoutPath{"--ini pede o caminho de um USUALG.ini"};
    const UsageError prometheusWithoutPath{"--prometheus pede o caminho do arquivo de métricas"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::string name = argument.substr(0, argument.find('='));
        if (name.rfind("--", 0) == 0 && !seen.insert(name).second) return UsageError{"opção repetida: " + name};
        if (argument == "--dry-run") mode(Mode::dryRun);
        else if (argument == "--check") mode(Mode::check);
        else if (argument == "--sql") mode(Mode::sql);
        else if (argument == "--raise-only") options.raiseOnly = true;
        else if (argument == "--json") options.json = true;
        else if (argument == "--all") options.all = true;
        else if (argument == "--nagios") options.nagios = true;
        else if (argument == "--prometheus") {
            if (lacksPath(arguments, i)) return prometheusWithoutPath;
            options.prometheus = arguments[++i];
        } else if (name == "--prometheus") {
            if (argument.size() == name.size() + 1) return prometheusWithoutPath;
            options.prometheus = argument.substr(name.size() + 1);
        }
        else if (argument == "--help") options.help = true;
        else if (argument == "--version") options.version = true;
        else if (argument == "--ini") {
            if (lacksPath(arguments, i)) return iniWithoutPath;
            options.ini = arguments[++i];
        } else if (name == "--ini") {
            if (argument.size() == name.size() + 1) return iniWithoutPath;
            options.ini = argument.substr(name.size() + 1);
        } else if (argument.rfind("-", 0) == 0) return UsageError{"opção desconhecida: " + argument};
        else return UsageError{"argumento inesperado: " + argument};
    }
    if (modes > 1) return UsageError{"use apenas uma das opções --dry-run, --check ou --sql"};
    if (options.json && options.mode == Mode::sql) return UsageError{"--json não pode ser usado com --sql"};
    if (options.nagios && options.mode != Mode::check) return UsageError{"--nagios pede --check"};
    if (options.prometheus && options.mode != Mode::check) return UsageError{"--prometheus pede --check"};
    if (options.nagios && options.json) return UsageError{"--nagios não pode ser usado com --json"};
    return options;
}

}  // namespace qv::cli
