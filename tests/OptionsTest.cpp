/*
 * Feeds argument lists to parseOptions and checks which of its two alternatives comes back: an
 * Options holding the mode, flags, thresholds and paths, or a UsageError whose message is compared
 * in full. The last test goes through runCommandLine instead, to see how the same messages reach
 * the caller's two streams and the exit code. The tests share no state, so they can run in any
 * order. A rule added to the parser needs a refused row and an accepted one here, because each
 * table covers one side.
 */
#include "cli/CommandLine.h"
#include "cli/Options.h"

#include <gtest/gtest.h>

#include <sstream>

using qv::cli::Mode;
using qv::cli::Options;
using qv::cli::parseOptions;
using qv::cli::UsageError;

// A threshold given alone is still checked against the other's default: "-w 96" without -c is
// refused because the default for -c is 95. An option that needs a path does not swallow a
// following option, so "--ini --check" counts as --ini without a value.
TEST(Options, OneRuleRefusesEachWrongCombinationByName)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } const cases[] = {
        {{"--ini", "", "--dry-run"}, "--ini pede o caminho de um USUALG.ini"},
        {{"--ini=", "--dry-run"}, "--ini pede o caminho de um USUALG.ini"},
        {{"--dry-run", "--ini"}, "--ini pede o caminho de um USUALG.ini"},
        {{"--ini", "--check"}, "--ini pede o caminho de um USUALG.ini"},
        {{"--check", "--prometheus", "--json"}, "--prometheus pede o caminho do arquivo de métricas"},
        {{"--check", "--prometheus="}, "--prometheus pede o caminho do arquivo de métricas"},
        {{"--bogus"}, "opção desconhecida: --bogus"},
        {{"-x"}, "opção desconhecida: -x"},
        {{"-h", "--help"}, "opção repetida: --help"},
        {{"--check", "-w", "80"}, "-w pede --nagios"},
        {{"--check", "--nagios", "-w", "120"}, "-w pede uma porcentagem maior que 0 e até 100: 120"},
        {{"--check", "--nagios", "-c", "0"}, "-c pede uma porcentagem maior que 0 e até 100: 0"},
        {{"--check", "--nagios", "-w", "90", "-c", "80"}, "-w não pode passar de -c"},
        {{"--check", "--nagios", "-w", "96"}, "-w não pode passar de -c"},
        {{"--check", "--nagios", "-t"}, "-t pede o tempo máximo em segundos"},
        {{"--check", "--nagios", "-t", "0"}, "-t pede um número inteiro de segundos de 1 a 3600: 0"},
        {{"--check", "--nagios", "-t", "5", "-t", "6"}, "opção repetida: -t"},
        {{"--dry-run", "--quiet"}, "--quiet pede --check, sem --json, --nagios nem --zabbix"},
        {{"--check", "--quiet", "--nagios"}, "--quiet pede --check, sem --json, --nagios nem --zabbix"},
        {{"--check", "--quiet", "--zabbix"}, "--quiet pede --check, sem --json, --nagios nem --zabbix"},
        {{"--instance"}, "--instance pede o nome da instalação"},
        {{"--instance", "a\nb"}, "--instance pede um nome numa linha só"},
        {{"extra"}, "argumento inesperado: extra"},
        {{"--dry-run", "--sql"}, "use apenas uma das opções --dry-run, --check ou --sql"},
        {{"--check", "--dry-run", "--sql"}, "use apenas uma das opções --dry-run, --check ou --sql"},
        {{"--dry-run", "--dry-run"}, "opção repetida: --dry-run"},
        {{"--ini=a", "--ini", "b"}, "opção repetida: --ini"},
        {{"--sql", "--json"}, "--json não pode ser usado com --sql"},
        {{"--dry-run", "--nagios"}, "--nagios pede --check"},
        {{"--prometheus", "m.prom"}, "--prometheus pede --check"},
        {{"--check", "--nagios", "--json"}, "--nagios não pode ser usado com --json"},
        {{"--dry-run", "--zabbix"}, "--zabbix pede --check"},
        {{"--check", "--zabbix", "--json"}, "--zabbix não pode ser usado com --json"},
        {{"--check", "--nagios", "--zabbix"}, "--zabbix não pode ser usado com --nagios"},
        {{"--check", "--zabbix", "-t", "20"}, "-t pede --nagios"},
    };
    for (const Case& c : cases) {
        // The rows share the assertions below, so the trace is what tells which argument list
        // failed.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto parsed = parseOptions(c.arguments);
        // ASSERT rather than EXPECT: std::get on the wrong alternative throws, which would end the
        // loop with less to go on than this check gives.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_EQ(std::get<UsageError>(parsed).message, c.message);
    }
}

TEST(Options, TheMonitoringOptionsAreTakenWithTheirValues)
{
    const auto parsed =
        parseOptions({"--check", "--nagios", "-w", "70.5", "-c", "90", "-t", "30", "--instance=srv-loja"});
    // The streamed message is evaluated only when the assertion fails, and then the variant does
    // hold a UsageError; on success this std::get is never reached.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.warningPercentOrDefault(), 70.5);
    EXPECT_EQ(options.criticalPercentOrDefault(), 90);
    EXPECT_EQ(options.timeoutSeconds, 30);
    EXPECT_EQ(options.instance, "srv-loja");
    // With neither -w nor -c given, the accessors fall back to 85 and 95.
    const auto defaults = parseOptions({"--check", "--quiet"});
    ASSERT_TRUE(std::holds_alternative<Options>(defaults));
    EXPECT_TRUE(std::get<Options>(defaults).quiet);
    EXPECT_EQ(std::get<Options>(defaults).warningPercentOrDefault(), 85);
    EXPECT_EQ(std::get<Options>(defaults).criticalPercentOrDefault(), 95);
    const auto help = parseOptions({"-h"});
    ASSERT_TRUE(std::holds_alternative<Options>(help));
    EXPECT_TRUE(std::get<Options>(help).help);
}

TEST(Options, EachModeCombinesWithRaiseOnlyAllAndJson)
{
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
        bool raiseOnly;
        bool json;
        bool all;
        const char* modeName;
    } const cases[] = {
        {{}, Mode::run, false, false, false, "run"},
        {{"--raise-only"}, Mode::run, true, false, false, "raise-only"},
        {{"--dry-run", "--raise-only"}, Mode::dryRun, true, false, false, "dry-run"},
        {{"--check", "--raise-only", "--all"}, Mode::check, true, false, true, "check"},
        {{"--sql", "--raise-only"}, Mode::sql, true, false, false, "sql"},
        {{"--json", "--check"}, Mode::check, false, true, false, "check"},
        {{"--json", "--dry-run", "--raise-only"}, Mode::dryRun, true, true, false, "dry-run"},
        {{"--all", "--json"}, Mode::run, false, true, true, "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto parsed = parseOptions(c.arguments);
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
        const Options& options = std::get<Options>(parsed);
        EXPECT_EQ(options.mode, c.mode);
        EXPECT_EQ(options.raiseOnly, c.raiseOnly);
        // The output format is held as a rule looked up by its option's name, so JSON is
        // recognised by comparing with the rule for "--json", not by a flag.
        EXPECT_EQ(options.outputOption == qv::cli::outputRuleFor("--json"), c.json);
        EXPECT_EQ(options.all, c.all);
        // --raise-only changes the name of a plain run alone: with --dry-run, --check or --sql the
        // mode keeps its own name.
        EXPECT_STREQ(options.modeName(), c.modeName);
        // Neither --raise-only, --json nor --all has a say in whether generators are changed; the
        // mode alone decides.
        EXPECT_EQ(options.changesGenerators(), c.mode == Mode::run);
    }
}

TEST(Options, APathIsTakenWholeAfterItsOptionOrItsEqualsSign)
{
    // No check of the alternative comes first: if the arguments were refused, std::get throws and
    // the test fails there.
    const auto spaced = std::get<Options>(
        parseOptions({"--ini", "/srv/gestão/USUALG.ini", "--check", "--prometheus", "/var/lib/m.prom"}));
    EXPECT_EQ(spaced.ini, "/srv/gestão/USUALG.ini");
    EXPECT_EQ(spaced.prometheus, "/var/lib/m.prom");
    // A path that begins with "--" is given after '='.
    const auto joined = std::get<Options>(parseOptions({"--ini=--odd=name", "--check", "--prometheus=a b.prom"}));
    // The argument is cut at its first '=', so "--ini=--odd=name" keeps the second '=' in the
    // path.
    EXPECT_EQ(joined.ini, "--odd=name");
    EXPECT_EQ(joined.prometheus, "a b.prom");
}

TEST(Options, AUsageErrorNamesWhatWasNotTakenThenTheUsage)
{
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(qv::cli::runCommandLine({"--dry-run", "--sql"}, out, err, false), qv::cli::usageError);
    // The error stream must hold the message and then the usage text with nothing around them, and
    // the output stream must stay empty, so that a caller reading the output never takes a usage
    // error for a result.
    EXPECT_EQ(err.str(), std::string("quelvarn-cli: use apenas uma das opções --dry-run, --check ou --sql\n") +
                             qv::cli::usageText());
    EXPECT_EQ(out.str(), "");
    // A monitoring system reads a check it cannot run as UNKNOWN, on its first line.
    std::ostringstream pluginOut;
    // Exit code 3 is a monitoring plugin's UNKNOWN. Asking for --nagios is enough to get the
    // plugin's form of the answer, even though that very option is the one refused here.
    EXPECT_EQ(qv::cli::runCommandLine({"--nagios", "--dry-run"}, pluginOut, err, false), 3);
    EXPECT_EQ(pluginOut.str(), "QUELVARN UNKNOWN - uso incorreto: --nagios pede --check\n");
}
