/*
 * Runs the command line against throwaway databases and checks its report, its exit status and
 * what it did to the generators, which are read back apart from the run under test. Many cases run
 * it inside the test's own process; those that need signals, closed streams, a locale or several
 * runs at once start the built program. Helpers turn the report and the database alike into maps
 * from generator to value, so that both can be compared whole. Where timing matters, a gate holds
 * a run at a known entry until the test opens it. An attachment the test still holds can shut out
 * or be counted by a run, hence the calls to release().
 */
#include "support/CommandLineRun.h"
#include "Version.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/Reports.h"
#include "cli/RunRecord.h"
#include "db/Connection.h"
#include "db/StatementRunner.h"
#include "ties/GeneratorList.h"
#include "resync/ResyncSession.h"
#include "settings/DatabaseLocation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <regex>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using qv::test::fileBytes;
using qv::test::SampleInstallation;
using qv::ties::generatorList;

namespace {

using Output = qv::test::ProcessResult;
using qv::test::cliArguments;
using qv::test::iniOf;

// Asks each generator of the list for GEN_ID with a step of 0, which returns the value without
// drawing one, so that reading before and after a run disturbs nothing. The values stay text: they
// are compared with what the report prints, where no conversion could hide a difference. The
// reading goes through the test's own attachment, which stays a second connection to the database
// until release() is called.
std::map<std::string, std::string> currentValues(qv::test::ScratchDatabase& database)
{
    std::map<std::string, std::string> values;
    for (const auto& entry : generatorList())
        values[entry.generator] =
            database.queryText("SELECT GEN_ID(" + entry.generator + ", 0) AS V FROM RDB$DATABASE");
    return values;
}

// A run's line for one generator: its name, value before, column's maximum,
// state and, for a run that changes things, what was done.
const std::regex entryLine(
    R"(^([A-Z0-9_]+): atual (-?\d+), maior valor (-?\d+): (atrasado|adiantado|em dia)(, (elevado|reduzido) para (-?\d+)|, mantido)?$)");

// The value each reported generator ended at, by generator.
std::map<std::string, std::string> reportedAfter(const std::string& output)
{
    // Built to be compared with currentValues(). Group 7 of entryLine is the number after "para",
    // present only where something was changed. "GEN_CAIXA_ID: atual 4, maior valor 5000000000:
    // atrasado, elevado para 5000000000" therefore gives 5000000000, while "GEN_ANOTACOES_ID:
    // atual 0, maior valor 0: em dia, mantido" has no group 7 and gives group 2, the 0 it had
    // before.
    std::map<std::string, std::string> after;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        // The whole line must match, so the summary and the lines of failed entries are passed
        // over. A generator that failed is thus missing from the map, and comparing the map with
        // all of currentValues() also proves that no entry failed.
        if (std::regex_match(line, match, entryLine))
            after[match[1].str()] = match[7].matched ? match[7].str() : match[2].str();
    }
    return after;
}

// The search resumes one character after the last hit, not after its end, so overlapping hits
// count separately: "aa" is found twice in "aaa". The texts looked for here, such as ": falhou: ",
// cannot overlap themselves, and the result is the plain number of occurrences. An empty text
// would be found at each position, once more than there are characters.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

}  // namespace

// Compares the report with the database from both sides: the "atual" of each line with a reading
// taken before the run, and the value each line ends at with a reading taken after it. The two
// whole maps must be equal, so a generator changed without being reported shows up as well as one
// reported without being changed.
TEST(CommandLine, RunReportsWhatASeparateConnectionReadsAfterwards)
{
    SampleInstallation installation;
    // Has to be read before the run, since the run overwrites the very values that its "atual"
    // column is checked against.
    const auto before = currentValues(installation.database);
    const Output output = qv::test::runCommandLineOn(installation);
    ASSERT_EQ(output.status, 0) << output.err;
    EXPECT_TRUE(output.err.empty());

    std::istringstream lines(output.out);
    std::string text;
    int reported = 0;
    while (std::getline(lines, text)) {
        std::smatch match;
        if (!std::regex_match(text, match, entryLine)) continue;
        ++reported;
        // at() throws for a name that is not in the generator list, so a line about an unknown
        // generator ends the test as a failure instead of adding an empty value to the map.
        EXPECT_EQ(match[2].str(), before.at(match[1].str())) << text;
    }
    // One line for each entry of the list. Without this count a line whose wording no longer fits
    // entryLine would be skipped silently by the loop above.
    EXPECT_EQ(reported, 74);
    EXPECT_EQ(reportedAfter(output.out), currentValues(installation.database));
    // The three lines cover the three states. The first needs 64-bit arithmetic all the way, as
    // 5000000000 is beyond the 2147483647 of a 32-bit integer; the second is a value lowered; the
    // last is a generator already level with its column, which is kept.
    EXPECT_NE(output.out.find("GEN_CAIXA_ID: atual 4, maior valor 5000000000: atrasado, elevado para 5000000000\n"),
              std::string::npos);
    EXPECT_NE(output.out.find("TIPO_61_ID: atual 9999, maior valor 2: adiantado, reduzido para 2\n"),
              std::string::npos);
    EXPECT_NE(output.out.find("GEN_ANOTACOES_ID: atual 0, maior valor 0: em dia, mantido\n"), std::string::npos);
    EXPECT_NE(output.out.find("Falhas: 0  Elevados: "), std::string::npos);
}

// The second half depends on the first: the dry run must have left the generators lagging and
// ahead for the plain run to have anything to put right, and the closing dry run then reads all of
// them as level.
TEST(CommandLine, DryRunChangesNothingAndAPlainRunThenLeavesAllMatching)
{
    SampleInstallation installation;
    const auto before = currentValues(installation.database);
    const Output dry = qv::test::runCommandLineOn(installation, {"--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(currentValues(installation.database), before);
    // The line break right after the state is part of the text looked for. It proves that a dry
    // run appends no action: a line going on with ", elevado para" or ", mantido" would not match.
    EXPECT_NE(dry.out.find("GEN_CAIXA_ID: atual 4, maior valor 5000000000: atrasado\n"), std::string::npos);
    EXPECT_NE(dry.out.find("TIPO_61_ID: atual 9999, maior valor 2: adiantado\n"), std::string::npos);
    EXPECT_NE(dry.out.find("GEN_ANOTACOES_ID: atual 0, maior valor 0: em dia\n"), std::string::npos);
    EXPECT_NE(dry.out.find("Atrasados: "), std::string::npos);

    ASSERT_EQ(qv::test::runCommandLineOn(installation).status, 0);
    const Output after = qv::test::runCommandLineOn(installation, {"--dry-run"});
    // The leading colon and the trailing line break tie the match to the end of an entry's line,
    // so the "Em dia: 74" of the summary is not counted along with the entries.
    EXPECT_EQ(count(after.out, ": em dia\n"), 74u) << after.out;
    EXPECT_NE(after.out.find("Atrasados: 0  Adiantados: 0  Em dia: 74  Falhas: 0\n"), std::string::npos);
}

// One generator behind and one ahead are enough to show both halves of the option: the first moves
// up to its column's maximum, the second is reported as ahead and yet kept.
TEST(CommandLine, RaiseOnlyLeavesAGeneratorThatRunsAheadAlone)
{
    SampleInstallation installation;
    const Output output = qv::test::runCommandLineOn(installation, {"--raise-only"});
    ASSERT_EQ(output.status, 0) << output.err;
    // The next value drawn shows where the generator stood: 10000 means it was still at 9999,
    // although the largest key is 2, and 5000000001 below means it had been raised to exactly
    // 5000000000. Drawing advances the generator, so each can be checked this way once before its
    // expected value changes.
    EXPECT_EQ(installation.database.nextValue("TIPO_61_ID"), "10000");
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000001");
    EXPECT_NE(output.out.find("TIPO_61_ID: atual 9999, maior valor 2: adiantado, mantido\n"), std::string::npos);
    EXPECT_NE(output.out.find("GEN_CAIXA_ID: atual 4, maior valor 5000000000: atrasado, elevado para 5000000000\n"),
              std::string::npos);
}

// Entries read and raised together in one statement: one whose raise the
// server refuses (the difference overflows BIGINT) fails alone, with the
// server's own words, and the rest are raised as always.
TEST(CommandLine, OneEntryFailingAmongOthersReadTogetherHidesNoOnesResult)
{
    SampleInstallation installation;
    // A raise adds the difference between the maximum and the present value. From
    // -9223372036854775000 to 5000000000 that is 9223372041854775000, above the
    // 9223372036854775807 a BIGINT can hold, so the server refuses this raise. The values start
    // and target are both valid by themselves; only their difference is not.
    installation.database.executeScript("SET GENERATOR GEN_CAIXA_ID TO -9223372036854775000;\n");
    const Output output = qv::test::runCommandLineOn(installation, {"--raise-only"});
    EXPECT_EQ(output.status, 1) << output.out;
    EXPECT_NE(output.out.find("GEN_CAIXA_ID: falhou: [QuelvarnDB][fbclient] "), std::string::npos) << output.out;
    EXPECT_NE(output.err.find("overflow"), std::string::npos) << output.err;
    // Exactly one failure: had the refusal taken the shared statement's other entries with it,
    // they would be reported as failed too.
    EXPECT_EQ(count(output.out, ": falhou: "), 1u) << output.out;
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "-9223372036854774999") << "left where it was";
    EXPECT_EQ(installation.database.nextValue("GEN_VENDAS_ID"), "51") << "read in the same statement, in line";
    EXPECT_EQ(installation.database.nextValue("CTE_NUM_GEN"), "13") << "raised in the same statement";
    EXPECT_EQ(installation.database.nextValue("TIPO_61_ID"), "10000") << "never lowered";
}

// Goes through the ways a run can end other than well: 1 when it ran but an entry failed, 2 when
// it could not start. Each block also checks the opening of the message, as that is what tells the
// user which file or setting to look at.
TEST(CommandLine, ExitStatusSaysWhatFailed)
{
    {
        SCOPED_TRACE("a failed entry");
        SampleInstallation installation;
        // Dropping the table makes a single entry fail when it is read, while its generator and
        // the other tables remain, so the run goes on and ends with 1.
        installation.database.executeScript("DROP TABLE ANOTACOES;\n");
        const Output output = qv::test::runCommandLineOn(installation);
        EXPECT_EQ(output.status, 1);
        // rfind with position 0 can only find the text at the very beginning, so a result of 0
        // means "starts with" and anything else is npos. The same form is used for prefixes
        // throughout these tests, because the server's own words that follow may differ.
        EXPECT_EQ(output.err.rfind("Erro ao atualizar Generator GEN_ANOTACOES_ID\n\n[QuelvarnDB][fbclient] ", 0), 0u)
            << output.err;
        EXPECT_NE(output.out.find("Falhas: 1  Elevados: "), std::string::npos);
        // The report on standard output names the failed generator too, with its cause.
        EXPECT_NE(output.out.find("GEN_ANOTACOES_ID: falhou: [QuelvarnDB][fbclient] Dynamic SQL Error "),
                  std::string::npos)
            << output.out;
        EXPECT_NE(output.out.find("-Table unknown -ANOTACOES"), std::string::npos) << output.out;
        // A run that changes nothing says "ler" where a changing run says "atualizar", so the two
        // messages are checked separately.
        const Output reading = qv::test::runCommandLineOn(installation, {"--dry-run"});
        EXPECT_EQ(reading.err.rfind("Erro ao ler Generator GEN_ANOTACOES_ID\n\n[QuelvarnDB][fbclient] ", 0), 0u)
            << reading.err;
        // In the script the failure has to stand behind "--", as an SQL comment. Written plainly
        // it would be taken for a statement and break the script it belongs to.
        const Output script = qv::test::runCommandLineOn(installation, {"--sql"});
        EXPECT_NE(script.out.find("-- GEN_ANOTACOES_ID: falhou: [QuelvarnDB][fbclient] Dynamic SQL Error "),
                  std::string::npos);
        EXPECT_NE(script.out.find("-Table unknown -ANOTACOES"), std::string::npos) << script.out;
    }
    // Shared by the next two blocks, whose order matters: the first needs the folder without
    // USUALG.ini, the second writes one into it.
    const qv::test::TempDir elsewhere;
    {
        SCOPED_TRACE("missing USUALG.ini");
        const Output output = qv::test::runCommandLine({"--ini", (elsewhere / "USUALG.ini").string()});
        EXPECT_EQ(output.status, 2);
        EXPECT_EQ(output.err, "USUALG.ini não localizado: \"" + (elsewhere / "USUALG.ini").string() +
                                  "\". Confira o caminho dado em --ini.\n");
    }
    {
        SCOPED_TRACE("failed connection");
        qv::test::writeSettings(elsewhere / "USUALG.ini", "/nonexistent/", "");
        // Besides the connection that fails, this covers the one-argument form "--ini=path"; the
        // block before gives the path as a separate argument.
        const Output output = qv::test::runCommandLine({"--ini=" + (elsewhere / "USUALG.ini").string()});
        EXPECT_EQ(output.status, 2);
        EXPECT_EQ(output.err.rfind("O arquivo do banco de dados \"/nonexistent/DATAGES.FDB\" não foi encontrado ou "
                                   "não pôde ser aberto. Confira DIR em USUALG.ini.\n\n[QuelvarnDB][fbclient] ",
                                   0),
                  0u)
            << output.err;
    }
    {
        // The database is there and the embedded engine needs no password, so
        // only the permission check can refuse this start.
        SCOPED_TRACE("password file readable by others");
        SampleInstallation installation;
        // Mode 0404: the owner may read the file and so may everyone else outside its group. The
        // second permission alone is what the start must be refused for.
        qv::test::writePasswordFile(installation.folder / "quelvarn.conf", "hidden-42", {},
                                    fs::perms::owner_read | fs::perms::others_read);
        const Output output = qv::test::runCommandLineOn(installation, {"--dry-run"});
        EXPECT_EQ(output.status, 2);
        EXPECT_EQ(output.err.rfind("[QuelvarnDB][quelvarn.conf] O arquivo de senha \"" +
                                       (installation.folder / "quelvarn.conf").string() +
                                       "\" pode ser lido por outros usuários; a conexão não foi tentada.",
                                   0),
                  0u)
            << output.err;
        // The refusal quotes the file's path but must not quote its content, on either stream.
        EXPECT_EQ(output.err.find("hidden-42"), std::string::npos);
        EXPECT_EQ(output.out.find("hidden-42"), std::string::npos);
    }
    EXPECT_EQ(qv::test::runCommandLine({"--version"}).out, "quelvarn-cli 1.0.0.5\n");
    EXPECT_EQ(qv::test::runCommandLine({"--help"}).status, 0);
}

// Four databases give the four combinations of lagging and failing, and each is read before and
// after to show that a check changes nothing whatever its status. The statuses are 0 with nothing
// to say, 3 for a lag and 1 for a failure without one.
TEST(CommandLine, CheckSaysWhetherAnyGeneratorLags)
{
    SampleInstallation lagging;
    SampleInstallation inLine;
    ASSERT_EQ(qv::test::runCommandLineOn(inLine).status, 0);
    SampleInstallation failing;
    failing.database.executeScript("DROP TABLE ANOTACOES;\n");
    SampleInstallation failingInLine;
    ASSERT_EQ(qv::test::runCommandLineOn(failingInLine).status, 0);
    // Dropped only after the run has brought every generator level. In the other order the run
    // itself would meet the missing table, and its status, asserted to be 0 above, would be 1.
    failingInLine.database.executeScript("DROP TABLE ANOTACOES;\n");
    // A lag is said even where another entry failed: it is what hands out a stored key next.
    const std::pair<SampleInstallation*, int> cases[] = {
        {&inLine, 0}, {&lagging, 3}, {&failing, 3}, {&failingInLine, 1}};
    // The status serves as the trace. Both databases that lag expect 3, with or without the
    // missing table, so a lag takes precedence over a failed entry; the missing table shows as 1
    // only where nothing lags.
    for (const auto& [installation, status] : cases) {
        SCOPED_TRACE(status);
        const auto before = currentValues(installation->database);
        const Output output = qv::test::runCommandLineOn(*installation, {"--check"});
        EXPECT_EQ(output.status, status) << output.err;
        EXPECT_EQ(currentValues(installation->database), before);
    }
    // On a terminal the counter says the run checks rather than updates.
    std::ostringstream out;
    std::ostringstream err;
    // Called directly with string streams, the last argument standing for a terminal, because the
    // counter is written only for one. The carriage return and the erase sequence looked for below
    // let each count overwrite the one before on the same line.
    qv::cli::runCommandLine({"--check", "--ini", (lagging.folder / "USUALG.ini").string()}, out, err, true);
    EXPECT_NE(out.str().find("\r\033[K[1/74] Verificando CTE_QTDS_CARGA_GEN"), std::string::npos);
    EXPECT_EQ(out.str().find("Atualizando"), std::string::npos);
}

// Recomputes what the document says from other sources: positions and names from the generator
// list, values from a reading made before the run, maxima from a query of its own. One table is
// dropped first, so that the shape of a failed entry is covered as well.
TEST(CommandLine, JsonReportAgreesWithASeparateConnection)
{
    SampleInstallation installation;
    installation.database.executeScript("DROP TABLE ANOTACOES;\n");
    const auto before = currentValues(installation.database);
    const Output output = qv::test::runCommandLineOn(installation, {"--dry-run", "--json"});
    EXPECT_EQ(output.status, 1);
    // With --json the failure belongs in the document. Standard error stays empty even though the
    // status is 1, so a caller has one place to look.
    EXPECT_EQ(output.err, "");
    const auto report = nlohmann::json::parse(output.out);
    EXPECT_EQ(report["mode"], "dry-run");
    EXPECT_EQ(report["folder"], installation.folder.path().string() + "/");
    ASSERT_EQ(report["entries"].size(), 74u);
    int lagging = 0;
    // The document keeps the order of the generator list, which is why one index serves both.
    // Positions count from 1, so the entry at index 0 reports position 1.
    for (std::size_t i = 0; i < 74; ++i) {
        const auto& entry = generatorList()[i];
        const auto& reported = report["entries"][i];
        SCOPED_TRACE(entry.generator);
        EXPECT_EQ(reported["position"], i + 1);
        EXPECT_EQ(reported["generator"], entry.generator);
        EXPECT_EQ(reported["table"], entry.table);
        // The document gives table and column apart, while the list also keeps them joined;
        // putting the two together again checks both against one source.
        EXPECT_EQ(entry.table + "." + reported["column"].get<std::string>(), entry.qualifiedColumn);
        if (entry.table == "ANOTACOES") {
            EXPECT_EQ(reported["error"]["kind"], "statement-failed");
            EXPECT_NE(reported["error"]["message"].get<std::string>().find("ANOTACOES"), std::string::npos);
            // The statement the server refused, as it was sent.
            EXPECT_NE(reported["error"]["statement"].get<std::string>().find("FROM ANOTACOES"), std::string::npos)
                << reported["error"].dump();
            // The entry that failed has no value or maximum to compare, and its lag is unknown, so
            // it is left out of the count kept for the summary too.
            continue;
        }
        EXPECT_TRUE(reported["error"].is_null());
        EXPECT_EQ(std::to_string(reported["before"].get<std::int64_t>()), before.at(entry.generator));
        // COALESCE turns the NULL that MAX gives for an empty table into 0, which is what the
        // report shows for a table without keys.
        const std::string maximum = installation.database.queryText("SELECT COALESCE(MAX(" + entry.qualifiedColumn +
                                                                    "), 0) AS V FROM " + entry.table);
        EXPECT_EQ(std::to_string(reported["maximum"].get<std::int64_t>()), maximum);
        const auto current = reported["before"].get<std::int64_t>();
        const auto largest = reported["maximum"].get<std::int64_t>();
        EXPECT_EQ(reported["state"], current < largest ? "atrasado" : current > largest ? "adiantado" : "em dia");
        EXPECT_EQ(reported["action"], "nenhuma");
        // DAVS.ID is the one key column no index leads in the sample schema.
        EXPECT_EQ(reported["read"], entry.qualifiedColumn == "DAVS.ID" ? "scan" : "index");
        // The comparison adds 1 or 0, so the total is counted here from the reported numbers and
        // only then held against the summary. The failed entry is not in it: a failure counts
        // under "failed", not as a lag.
        lagging += current < largest;
    }
    EXPECT_EQ(report["summary"]["lagging"], lagging);
    EXPECT_EQ(report["summary"]["failed"], 1);
    // A failed entry still counts as handled, hence 74 and not 73: the run went through the whole
    // list.
    EXPECT_EQ(report["summary"]["handled"], 74);
    EXPECT_EQ(report["summary"]["interrupted"], false);
}

// Two identical databases let the script be judged by its effect: one gets the script through
// isql, the other a plain run, and both must end with the same values. The script itself is not
// compared line by line with anything.
TEST(CommandLine, SqlChangesNothingAndThroughIsqlLeavesTheGeneratorsWhereARunWould)
{
    SampleInstallation installation;
    SampleInstallation twin;
    const auto before = currentValues(installation.database);
    const Output output = qv::test::runCommandLineOn(installation, {"--sql"});
    ASSERT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(currentValues(installation.database), before);
    // One statement for each generator, including those already level, so the script sets the
    // whole list whatever state it is run in.
    EXPECT_EQ(count(output.out, "SET GENERATOR "), 74u);
    EXPECT_NE(output.out.find("SET GENERATOR GEN_CAIXA_ID TO 5000000000;\n"), std::string::npos);

    const qv::test::TempDir scratch;
    qv::test::writeFile(scratch / "run.sql", output.out);
    // isql opens the file as another process, and the embedded engine lets only one process hold
    // it. Without letting go of it here, isql could not connect.
    installation.database.release();
    // With -bail isql stops at the first statement that fails and says so in its exit status;
    // otherwise a broken line could pass unnoticed behind the ones that worked.
    const qv::test::ProcessResult isql = qv::test::runProcess(
        "isql-fb -q -bail -user SYSDBA -i " + qv::test::shellQuoted((scratch / "run.sql").string()) + " " +
        qv::test::shellQuoted(installation.database.file().string()));
    ASSERT_EQ(isql.status, 0) << isql.err;
    ASSERT_EQ(qv::test::runCommandLineOn(twin).status, 0);
    EXPECT_EQ(currentValues(installation.database), currentValues(twin.database));

    const Output raising = qv::test::runCommandLineOn(twin, {"--sql", "--raise-only"});
    EXPECT_EQ(count(raising.out, "SET GENERATOR "), 0u) << "nothing lags any more";
}

// A second connection keeps drawing values while the run raises the generators. The draws are then
// examined one after another: each must be larger than the one before, since an equal or smaller
// one would mean that a value had been handed out again or the generator set back.
TEST(CommandLine, RaiseOnlyWhileOthersDrawValuesLosesNoneAndRepeatsNone)
{
    SampleInstallation installation;
    installation.database.release();
    // A mix of starting points: GEN_CAIXA_ID lags far behind its column, so the raise lands
    // between two draws, while TIPO_61_ID runs ahead and must not move except by being drawn.
    const std::vector<std::string> drawn = {"GEN_CAIXA_ID", "GEN_VENDAS_ID", "CTE_ID_GEN", "TIPO_61_ID"};
    std::atomic<bool> done{false};
    // Filled by the other thread alone and read here only after join(), so it needs no lock. The
    // flag above is the one thing both threads use at the same time, and is atomic for that
    // reason.
    std::map<std::string, std::vector<std::int64_t>> values;
    std::thread other([&] {
        qv::db::Connection connection;
        connection.open(qv::test::embeddedSettings(installation.database.file()));
        qv::db::StatementRunner runner(connection, qv::db::Transactions::perStatement);
        // Goes on for as long as the run lasts and for at least 50 rounds, so there is a sequence
        // to examine even if the run ends before the thread has properly begun.
        for (int round = 0; !done || round < 50; ++round)
            for (const std::string& generator : drawn) {
                const qv::db::Row row = runner.readRow("SELECT GEN_ID(" + generator + ", 1) AS V FROM RDB$DATABASE");
                values[generator].push_back(std::stoll(row.textNamed("V").value_or("")));
            }
    });
    const Output output = qv::test::runCommandLineOn(installation, {"--raise-only"});
    // Set before join(), as the thread loops until it sees the flag and join() would otherwise
    // never return. Both steps come before the first ASSERT: leaving the test with the thread
    // still joinable would end the whole program.
    done = true;
    other.join();
    ASSERT_EQ(output.status, 0) << output.err;
    for (const std::string& generator : drawn) {
        SCOPED_TRACE(generator);
        const auto& sequence = values[generator];
        // Gaps are fine, as a raise moves the generator by more than one. Only order is checked:
        // after a draw of 20, a jump to 5000000001 passes, while a second 20 or a 19 fails.
        for (std::size_t i = 1; i < sequence.size(); ++i)
            ASSERT_LT(sequence[i - 1], sequence[i]) << "a value was repeated or the generator lowered";
        // Closes the sequence at its end: a raise that landed after the last recorded draw must
        // not have set the generator back below it.
        EXPECT_GT(std::stoll(installation.database.nextValue(generator)), sequence.back());
    }
    EXPECT_GT(std::stoll(installation.database.nextValue("GEN_CAIXA_ID")), 5000000000);
    EXPECT_GE(std::stoll(installation.database.nextValue("TIPO_61_ID")), 10000) << "never lowered";
}

// Two plain runs at once read the same values: each must leave a generator
// at its column's maximum, not add the same difference on top of the
// other's. Both are first held at a gate inside one entry's reading, after
// each has read that generator's value (GEN_CONFIG_CST_ID, ahead of its one
// key); then, free running, repeated, as they meet at another entry each time.
namespace {

// Waits, within a bound, until the program's standard error holds the text.
bool saysAtLast(const qv::test::SpawnedProcess& program, const std::string& text)
{
    // Up to 200 looks, 100 ms apart, so about 20 seconds in all. The text may have been written
    // long before the call, since everything the program has said so far is searched each time.
    // False means only that it was not seen in time, so callers print the output along with it.
    for (int i = 0; i < 200; ++i) {
        if (program.err().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

// A run that changes generators waits while an earlier one is on the
// database, so that no difference is applied twice; a check never waits; a
// run whose turn does not come within TurnTimeout changes nothing.
TEST(CommandLineProcess, RunsThatMeetTakeTurns)
{
    // Three scenes follow: a second run that waits and then gets its turn, one whose turn does not
    // come in time, and pairs started together without a gate. Each uses a fresh installation, as
    // the generators are changed for good by the runs.
    QUELVARN_REQUIRE_SERVER();
    {
        SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
        qv::test::Gate gate(installation.database, "CONFIG_CST", qv::test::Gate::Form::computedKey);
        // Ahead of its column on purpose, so that the first run has something to lower while it
        // stands at the gate. It goes from 50 to the largest key, 1, and the value drawn at the
        // end is therefore 2.
        installation.database.executeScript("SET GENERATOR GEN_CONFIG_CST_ID TO 50;\n");
        const std::string ini = (installation.folder / "USUALG.ini").string();
        qv::test::SpawnedProcess first(cliArguments({"--ini", ini}));
        // The first run must be known to stand at the gate before the second is started. Otherwise
        // either could be the one that gets the turn, and the message awaited from the second
        // might come from neither.
        ASSERT_TRUE(gate.waitForArrival(1)) << first.out() << first.err();
        qv::test::SpawnedProcess second(cliArguments({"--ini", ini, "--raise-only", "--all"}));
        EXPECT_TRUE(saysAtLast(second, "Aguardando a vez: outra execução do quelvarn (conexão ")) << second.err();
        // A check passes the waiting run and reaches the gate beside the first.
        qv::test::SpawnedProcess check(cliArguments({"--ini", ini, "--check"}));
        // The two arrivals are the first run and the check. The second changing run cannot be one
        // of them, as it has not been given its turn and reads no entries yet.
        EXPECT_TRUE(gate.waitForArrival(2)) << "a check never waits its turn: " << check.err();
        // Opened before the programs are waited for, since none of the three can end while it is
        // closed.
        gate.open();
        EXPECT_EQ(first.waitAtMost(std::chrono::seconds(60)), 0) << first.out() << first.err();
        EXPECT_EQ(second.waitAtMost(std::chrono::seconds(60)), 0) << second.out() << second.err();
        // Whether it still finds a lag depends on how far the first run got meanwhile.
        const int checked = check.waitAtMost(std::chrono::seconds(60));
        EXPECT_TRUE(checked == 0 || checked == 3) << checked << check.out() << check.err();
        EXPECT_EQ(check.err().find("Aguardando"), std::string::npos) << check.err();
        EXPECT_EQ(installation.database.nextValue("GEN_CONFIG_CST_ID"), "2");
    }
    {
        SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
        // Writes the password file again with a bound of one second, so the second run gives up
        // quickly while the gate still holds the first.
        qv::test::writePasswordFile(installation.folder / "quelvarn.conf", qv::test::testServerPassword(),
                                    "TurnTimeout=1\r\n");
        qv::test::Gate gate(installation.database, "CONFIG_CST", qv::test::Gate::Form::computedKey);
        const std::string ini = (installation.folder / "USUALG.ini").string();
        qv::test::SpawnedProcess first(cliArguments({"--ini", ini}));
        ASSERT_TRUE(gate.waitForArrival(1)) << first.out() << first.err();
        // Read once the first run stands still at the gate, because that run may already have
        // changed generators on its way there. The comparison after the late run is made before
        // the gate opens, so a difference could only come from the late run.
        const auto before = currentValues(installation.database);
        // The real program, as a scheduler would meet it: its exit status and its document.
        const Output late = qv::test::runCli(installation, "--raise-only --all --json");
        // A status of its own, apart from the 1 of a failed entry and the 2 of a failed start, so
        // a scheduler can tell that trying again later is enough.
        EXPECT_EQ(late.status, 75) << late.out << late.err;
        const nlohmann::json document = nlohmann::json::parse(late.out);
        EXPECT_EQ(document["startFailure"]["kind"], "turn");
        EXPECT_NE(document["startFailure"]["message"].get<std::string>().find("nada foi alterado"), std::string::npos);
        EXPECT_EQ(currentValues(installation.database), before);
        gate.open();
        EXPECT_EQ(first.waitAtMost(std::chrono::seconds(60)), 0) << first.out() << first.err();
    }
    // Raises started together never add one difference twice: each generator
    // ends at its maximum, as one raise alone leaves it.
    SampleInstallation reference(qv::test::testServer(), qv::test::testServerPassword());
    // A single raise on the same sample gives the values to expect. The sample is built alike each
    // time, so the result of one raise can be compared with databases made afterwards.
    ASSERT_EQ(qv::test::runCommandLineOn(reference, {"--raise-only"}).status, 0);
    const auto raised = currentValues(reference.database);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
        const std::vector<std::string> run =
            cliArguments({"--ini", (installation.folder / "USUALG.ini").string(), "--raise-only"});
        qv::test::SpawnedProcess first(run);
        qv::test::SpawnedProcess second(run);
        EXPECT_EQ(first.waitAtMost(std::chrono::seconds(60)), 0) << first.out() << first.err();
        EXPECT_EQ(second.waitAtMost(std::chrono::seconds(60)), 0) << second.out() << second.err();
        const auto after = currentValues(installation.database);
        // A difference added twice would overshoot: from 4 to 5000000000 the raise adds
        // 4999999996, and a second addition would end at 9999999996 instead of 5000000000.
        for (const auto& [generator, value] : raised) EXPECT_EQ(after.at(generator), value) << generator;
    }
}

namespace {

// The tables the campaign's clients insert into, each numbered its own way:
// GEN_ID in the statement, a trigger, an identity column.
const char* const insertedTables =
    "CREATE TABLE EXPL (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\nCREATE GENERATOR GEN_EXPL;\n"
    "CREATE TABLE TRIG (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\nCREATE GENERATOR GEN_TRIG;\n"
    "CREATE TRIGGER TRIG_BI FOR TRIG ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_TRIG, 1); END;\n"
    "CREATE TABLE IDT (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, N INTEGER);\n"
    "INSERT INTO EXPL (ID, N) VALUES (40, 0);\nINSERT INTO TRIG (ID, N) VALUES (0, 0);\n"
    "INSERT INTO TRIG (ID, N) VALUES (0, 0);\nINSERT INTO IDT (ID, N) VALUES (25, 0);\n";
// One statement for each way of numbering. EXPL starts with key 40 while GEN_EXPL stands at 0, and
// IDT with key 25 that its identity did not hand out, so both lag and would in time hand out a
// stored key. In TRIG the trigger replaces the 0 given with 1 and then 2, so GEN_TRIG begins level
// at 2.
const char* const insertions[] = {"INSERT INTO EXPL (ID, N) VALUES (GEN_ID(GEN_EXPL, 1), 1)",
                                  "INSERT INTO TRIG (N) VALUES (1)", "INSERT INTO IDT (N) VALUES (1)"};

// Every generator's value, the list's and the inserted tables' alike.
std::map<std::string, std::string> allValues(qv::test::ScratchDatabase& database)
{
    // Needs a database on which insertedTables has been run: without it the two extra generators
    // do not exist and the query fails.
    auto values = currentValues(database);
    for (const char* generator : {"GEN_EXPL", "GEN_TRIG"})
        values[generator] =
            database.queryText(std::string("SELECT GEN_ID(") + generator + ", 0) AS V FROM RDB$DATABASE");
    return values;
}

}  // namespace

// Runs of every mode meeting in pairs and fours, at random offsets, with and
// without clients inserting meanwhile: no table ends with a key stored twice,
// and without clients every generator ends where the same runs one after
// another leave it. QUELVARN_MEETING_SEED replays a seed.
TEST(CommandLineProcess, RunsThatMeetInAnyModeStoreNoKeyTwiceNorAddTwice)
{
    QUELVARN_REQUIRE_SERVER();
    const char* given = std::getenv("QUELVARN_MEETING_SEED");
    // All choices below, the modes, the number of runs and the pauses between them, come from the
    // one sequence this starts. The same seed repeats them exactly, though not the way the
    // operating system interleaves the processes. The trace that follows prints the seed with a
    // failure, so that it can be given again.
    const std::uint32_t seed = given ? static_cast<std::uint32_t>(std::stoul(given)) : std::random_device{}();
    SCOPED_TRACE("QUELVARN_MEETING_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const std::vector<std::vector<std::string>> modes = {{}, {"--all"}, {"--raise-only"}, {"--raise-only", "--all"}};
    for (int trial = 0; trial < 6; ++trial) {
        // Odd trials run with inserting clients and even ones without, since the two prove
        // different things: with clients only that no key is stored twice, without them the exact
        // final values.
        const bool inserting = trial % 2 == 1;
        // Two or four runs, each in a mode drawn at random, so the same mode may well meet itself.
        std::vector<std::size_t> chosen(random() % 2 == 0 ? 2 : 4);
        for (std::size_t& mode : chosen) mode = random() % modes.size();
        std::string what = "trial " + std::to_string(trial) + (inserting ? " with clients:" : ":");
        for (const std::size_t mode : chosen) {
            what += " [";
            for (const std::string& argument : modes[mode]) what += " " + argument;
            what += " ]";
        }
        SCOPED_TRACE(what);
        SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
        installation.database.executeScript(insertedTables);
        std::atomic<bool> stop{false};
        std::atomic<int> collisions{0};
        std::vector<std::thread> clients;
        if (inserting)
            for (const char* insertion : insertions)
                clients.emplace_back([&, insertion] {
                    // Each client has a connection and a runner of its own, with a transaction for
                    // each statement, so a refused insert does not undo the ones before it. The
                    // statement's pointer is captured by value, because the loop variable changes
                    // while the threads are running.
                    qv::db::Connection connection;
                    connection.open(installation.database.settings());
                    qv::db::StatementRunner runner(connection, qv::db::Transactions::perStatement);
                    while (!stop) {
                        // A refused insert must not end the client: an exception leaving a
                        // thread's function would end the whole program. The client goes on and
                        // draws the next value, so it soon passes the stored key it ran into.
                        try {
                            runner.execute(insertion);
                        } catch (const std::exception&) {
                            ++collisions;  // a key handed out again, refused by the table's key
                        }
                    }
                });
        installation.database.release();  // the test's own attachment is no client
        std::vector<std::unique_ptr<qv::test::SpawnedProcess>> runs;
        for (const std::size_t mode : chosen) {
            // Up to 299 ms between starts, enough for runs to meet at different points of their
            // work rather than at the start each time.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
            std::vector<std::string> arguments = {"--ini", (installation.folder / "USUALG.ini").string()};
            arguments.insert(arguments.end(), modes[mode].begin(), modes[mode].end());
            runs.push_back(std::make_unique<qv::test::SpawnedProcess>(cliArguments(arguments)));
        }
        for (auto& run : runs) {
            // EXPECT and not ASSERT, so that a bad status does not leave the test here while the
            // clients are still to be stopped and joined below.
            const int status = run->waitAtMost(std::chrono::seconds(120));
            // With clients attached an identity is left alone, its entry failed, saying why.
            EXPECT_TRUE(status == 0 || (inserting && status == 1)) << status << run->out() << run->err();
        }
        // The clients end only when told to, and have to be gone before the tables are examined,
        // or inserts still in flight would change what is being counted.
        stop = true;
        for (std::thread& client : clients) client.join();
        for (const char* table : {"EXPL", "TRIG", "IDT"})
            EXPECT_EQ(installation.database.queryText(std::string("SELECT COUNT(*) AS V FROM (SELECT ID FROM ") +
                                                      table + " GROUP BY ID HAVING COUNT(*) > 1)"),
                      "0")
                << table << " holds a key twice";
        // With clients drawing values meanwhile, the final values depend on how many inserts went
        // through, so there is nothing fixed to compare them with.
        if (inserting) continue;
        EXPECT_EQ(collisions, 0);
        SampleInstallation oneAfterAnother(qv::test::testServer(), qv::test::testServerPassword());
        oneAfterAnother.database.executeScript(insertedTables);
        // The same modes in the same order, each run ending before the next begins. The result is
        // what the overlapping runs must have produced too. A status other than 0 stops the test,
        // as the comparison would then mean nothing.
        for (const std::size_t mode : chosen) {
            oneAfterAnother.database.release();
            ASSERT_EQ(qv::test::runCommandLineOn(oneAfterAnother, modes[mode]).status, 0);
        }
        EXPECT_EQ(allValues(installation.database), allValues(oneAfterAnother.database));
    }
}

// A run whose connection is lost before it has changed anything (here while
// it waits its turn) ends with 2, however far its start had come.
TEST(CommandLineProcess, AConnectionLostBeforeAnyChangeEndsWithTwo)
{
    // The first run is held at the gate only to keep the second waiting. The second one's
    // attachment is then closed by the server, and its document must report a start that failed,
    // not entries left in doubt.
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
    qv::test::Gate gate(installation.database, "CONFIG_CST", qv::test::Gate::Form::computedKey);
    const std::string ini = (installation.folder / "USUALG.ini").string();
    qv::test::SpawnedProcess first(cliArguments({"--ini", ini}));
    ASSERT_TRUE(gate.waitForArrival(1)) << first.out() << first.err();
    qv::test::SpawnedProcess second(cliArguments({"--ini", ini, "--raise-only", "--json"}));
    // The waiting run is the later of the two attachments marked as ones that change.
    const std::string marked = "FROM MON$CONTEXT_VARIABLES WHERE MON$VARIABLE_NAME = 'QUELVARN_RUN' AND "
                               "MON$VARIABLE_VALUE = 'change'";
    // Waits for up to about 20 seconds until both runs carry the mark. Deleting earlier could find
    // only the first run's attachment, which would then be the largest number and be closed by
    // mistake.
    for (int i = 0; i < 200 && installation.database.queryText("SELECT COUNT(*) AS V " + marked) != "2"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(installation.database.queryText("SELECT COUNT(*) AS V " + marked), "2") << second.err();
    const std::string waiting = installation.database.queryText("SELECT MAX(MON$ATTACHMENT_ID) AS V " + marked);
    // Deleting a row from MON$ATTACHMENTS makes the server end that attachment, which gives a lost
    // connection on demand without stopping the server.
    installation.database.executeScript("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + waiting + ";\n");
    EXPECT_EQ(second.waitAtMost(std::chrono::seconds(60)), 2) << second.out() << second.err();
    EXPECT_EQ(nlohmann::json::parse(second.out())["startFailure"]["kind"], "connection");
    // The first run has to come through untouched: closing the other's attachment must neither
    // disturb it nor keep it from ending with 0.
    gate.open();
    EXPECT_EQ(first.waitAtMost(std::chrono::seconds(60)), 0) << first.out() << first.err();
}

// ALTER TABLE … RESTART under others' inserts in flight can store a key
// twice: an identity column is restarted only with no one else attached.
TEST(CommandLineProcess, AnIdentityIsRestartedOnlyWithNoOneElseAttached)
{
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword(), false);
    // The key 31 is given in the statement, so the identity has not moved and lags behind its
    // column. It is thus something the run wants to put right, and the open connection below is
    // the only reason not to.
    installation.database.executeScript("CREATE TABLE NOTAS (ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                                        "N INTEGER);\nINSERT INTO NOTAS (ID, N) VALUES (31, 1);\n");
    installation.database.queryText("SELECT 1 AS V FROM RDB$DATABASE");  // this test stays attached
    // The set mode has to restart the identity and is refused, which makes the entry fail and the
    // status 1. The message counts the other connections, here the one this test holds.
    const Output crowded = qv::test::runCommandLineOn(installation, {"--all"});
    EXPECT_EQ(crowded.status, 1) << crowded.out << crowded.err;
    EXPECT_NE(crowded.err.find("não foi reiniciada: há 1 outra conexão a este banco"), std::string::npos)
        << crowded.err;
    const Output raised = qv::test::runCommandLineOn(installation, {"--all", "--raise-only"});
    EXPECT_EQ(raised.status, 0) << "a raise draws, and needs no restart: " << raised.err;
    // Inserted without an ID, so the identity supplies it: 32, one more than the 31 it was raised
    // to. A raise that had not worked would have left the maximum at 31.
    installation.database.executeScript("INSERT INTO NOTAS (N) VALUES (2);\n");
    EXPECT_EQ(installation.database.queryText("SELECT MAX(ID) AS V FROM NOTAS"), "32");
}

// The same single attachment is looked for in both forms of output: as a warning at the start of
// standard error in a plain run, and as a number in the JSON document. A dry run, which sets
// nothing, has no warning to give.
TEST(CommandLine, ARunThroughAServerSaysHowManyOthersAreAttached)
{
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
    installation.database.queryText("SELECT 1 AS V FROM RDB$DATABASE");  // this test stays attached
    const Output run = qv::test::runCommandLineOn(installation);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("Atenção: há 1 outra conexão a este banco. Um generator acertado", 0), 0u) << run.err;
    const Output raising = qv::test::runCommandLineOn(installation, {"--raise-only", "--json"});
    ASSERT_EQ(raising.status, 0) << raising.err;
    EXPECT_EQ(nlohmann::json::parse(raising.out)["otherAttachments"], 1);
    EXPECT_EQ(qv::test::runCommandLineOn(installation, {"--dry-run"}).err, "")
        << "a run that changes nothing does not count";
}

// Each signal is sent while the run stands inside entry 20, so the place where it stops is known:
// that entry is finished and entry 21 not begun. What the report says is then compared with the
// database generator by generator.
TEST(CommandLineProcess, AStopSignalEndsTheRunAfterTheEntryInProgress)
{
    QUELVARN_REQUIRE_SERVER();
    // The statuses follow the shell's convention of 128 plus the signal's number: 2 for SIGINT
    // gives 130, 15 for SIGTERM gives 143 and 1 for SIGHUP gives 129.
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& [signal, expectedStatus] : cases) {
        SCOPED_TRACE(signal);
        SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
        // Entry 20 waits at the gate until the signal has been sent.
        qv::test::Gate gate(installation.database, "CONFIG_CST");
        const auto before = currentValues(installation.database);
        qv::test::SpawnedProcess program(cliArguments({"--ini", (installation.folder / "USUALG.ini").string()}));
        ASSERT_TRUE(gate.waitForArrival()) << program.out() << program.err();
        // Sent before the gate opens. The other way round, the run could leave entry 20 and begin
        // others before the signal reached it, and the count of 20 would not hold.
        program.signal(signal);
        gate.open();
        const int status = program.waitAtMost(std::chrono::seconds(20));
        ASSERT_EQ(status, expectedStatus) << program.out() << program.err();
        EXPECT_EQ(program.err().find("Erro ao atualizar"), std::string::npos) << program.err();

        const std::map<std::string, std::string> reported = reportedAfter(program.out());
        const std::string out = program.out();
        // Takes the last line, line break included. The output ends with a line break at size - 1,
        // so the search starts one character before it and finds the break that ends the line
        // above; the summary begins right after that.
        const std::string summary = out.substr(out.rfind('\n', out.size() - 2) + 1);
        EXPECT_EQ(reported.size(), 20u) << "the entry in progress was finished, and no other begun";
        EXPECT_EQ(summary.rfind("Interrompido após 20 de 74. Atrasados: ", 0), 0u) << summary;
        // What the output says was done is exactly what the database holds; nothing else moved.
        const auto after = currentValues(installation.database);
        for (const auto& entry : generatorList()) {
            SCOPED_TRACE(entry.generator);
            const auto it = reported.find(entry.generator);
            // A generator the report names must stand at the value reported, and one it does not
            // name must still have the value it had before the run. Together they cover the whole
            // list, so a change that went unreported cannot hide.
            EXPECT_EQ(after.at(entry.generator), it != reported.end() ? it->second : before.at(entry.generator));
        }
    }
}

// A change never waits without bound for a lock another attachment holds:
// the transactions that change generators carry quelvarn.conf's
// LockTimeout (10 s when it is not set), as the server itself reports them.
TEST(CommandLineProcess, AChangeWaitsForAnothersLockAtMostLockTimeout)
{
    QUELVARN_REQUIRE_SERVER();
    // The empty setting covers the default of 10 seconds and the other a value read from the file,
    // so the number seen by the server is shown to follow the setting.
    for (const auto& [setting, seconds] : {std::pair<std::string, std::string>{"", "10"}, {"LockTimeout=3\r\n", "3"}}) {
        SCOPED_TRACE(setting);
        SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
        qv::test::writePasswordFile(installation.folder / "quelvarn.conf", qv::test::testServerPassword(), setting);
        qv::test::Gate gate(installation.database, "CONFIG_CST");
        qv::test::SpawnedProcess program(cliArguments({"--ini", (installation.folder / "USUALG.ini").string()}));
        ASSERT_TRUE(gate.waitForArrival()) << program.out() << program.err();
        // Asked while the run stands at the gate, when its transaction is certain to be open. The
        // test's own connection, the server's system attachments and read-only transactions are
        // left out. LIST joins the distinct values, so "10" means that all the transactions left
        // carry that one bound; a second bound would appear beside it and fail the comparison.
        const std::string bounds = installation.database.queryText(
            "SELECT LIST(DISTINCT T.MON$LOCK_TIMEOUT) AS V FROM MON$TRANSACTIONS T JOIN MON$ATTACHMENTS A ON "
            "A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
            "A.MON$SYSTEM_FLAG = 0 AND T.MON$READ_ONLY = 0");
        gate.open();
        ASSERT_EQ(program.waitAtMost(std::chrono::seconds(20)), 0) << program.err();
        EXPECT_EQ(bounds, seconds);
    }
}

// A server that never answers a statement is given up after AnswerTimeout:
// a check ends with what it read and the rest not tried; a run's statement
// in flight leaves its generators in doubt, read again through a new
// attachment. The gate stands for the silent server: it never answers while closed.
TEST(CommandLineProcess, AServerThatDoesNotAnswerIsGivenUpAfterAnswerTimeout)
{
    QUELVARN_REQUIRE_SERVER();
    // The two ends to expect: a check has changed nothing, so its remaining entries are merely not
    // tried and the lag it has already seen gives 3; a run may have changed generators in the lost
    // statement, so they are in doubt and it ends with 1.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {{"--check", "--json"}, 3, "\"kind\": \"not-tried\""},
        {{}, 1, "em dúvida: a conexão caiu durante o comando que o alterava; lido de novo, está em"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
        qv::test::writePasswordFile(installation.folder / "quelvarn.conf", qv::test::testServerPassword(),
                                    "AnswerTimeout=2\r\n");
        qv::test::Gate gate(installation.database, "CONFIG_CST", qv::test::Gate::Form::computedKey);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--ini", (installation.folder / "USUALG.ini").string()});
        qv::test::SpawnedProcess program(cliArguments(arguments));
        ASSERT_TRUE(gate.waitForArrival()) << program.out() << program.err();
        // The gate stays closed until the program has ended by itself. Opened earlier, it would
        // let the statement answer, and the time limit of 2 seconds would not be what ended the
        // wait.
        const int status = program.waitAtMost(std::chrono::seconds(30));
        gate.open();
        EXPECT_EQ(status, c.status) << program.out() << program.err();
        // Both streams are searched together, since the JSON form tells its failures in the
        // document on standard output and the plain form uses standard error as well.
        const std::string said = program.out() + program.err();
        EXPECT_NE(said.find("não respondeu em 2 s (AnswerTimeout em quelvarn.conf)"), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

// A monitoring plugin stopped by a signal still speaks the plugin's
// statuses, and its line says where it stopped.
TEST(CommandLineProcess, APluginStoppedBySignalEndsWithAStatusItsLineExplains)
{
    // Outside the plugin form SIGTERM ends the program with 143, a number that monitoring does not
    // know. Here the status must be 2, in agreement with the word CRITICAL on the line. Entry 20
    // is held at the gate, so the line has a known place to name.
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
    qv::test::Gate gate(installation.database, "CONFIG_CST");
    qv::test::SpawnedProcess program(
        cliArguments({"--check", "--nagios", "--ini", (installation.folder / "USUALG.ini").string()}));
    ASSERT_TRUE(gate.waitForArrival()) << program.out() << program.err();
    program.signal(SIGTERM);
    gate.open();
    const int status = program.waitAtMost(std::chrono::seconds(20));
    const std::string line = program.out().substr(0, program.out().find('\n'));
    EXPECT_EQ(status, 2) << line;
    EXPECT_EQ(line.rfind("QUELVARN CRITICAL - ", 0), 0u) << line;
    EXPECT_NE(line.find("interrompido após 20"), std::string::npos) << line;
}

TEST(CommandLineProcess, ADatabaseHeldByAnotherProcessSaysWhatToDo)
{
    SampleInstallation installation;
    installation.database.queryText("SELECT 1 AS V FROM RDB$DATABASE");  // this process holds the file
    // Has to be the built program as a process of its own. Run inside the test's process, the
    // command line would use the engine that already has the file open and would meet no conflict.
    const qv::test::ProcessResult result =
        qv::test::runProcess(qv::test::cliCommand() + " --dry-run --ini " + iniOf(installation));
    EXPECT_EQ(result.status, 2);
    const std::string advice = "O banco de dados \"" + installation.database.file().string() +
                               "\" está aberto por outro programa neste computador. Feche o outro programa ou use "
                               "LOCAL=127.0.0.1 em USUALG.ini para passar pelo servidor Firebird.\n\n"
                               "[QuelvarnDB][fbclient] ";
    EXPECT_EQ(result.err.rfind(advice, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Database already opened with engine instance"), std::string::npos) << result.err;
}

// Folder and password both hold characters beyond ASCII, and the program runs once in a UTF-8
// locale and once in plain C. The result must be the same, which shows that neither the path nor
// the password is converted by the locale.
TEST(CommandLineProcess, AnAccentedFolderAndPasswordOpenInAnyLocale)
{
    QUELVARN_REQUIRE_SERVER();
    const qv::test::TempDir top;
    const fs::path folder = top / "Gest\xC3\xA3o";
    fs::create_directory(folder);
    qv::test::ScratchDatabase database(folder / "DATAGES.FDB", qv::test::testServer(), qv::test::testServerPassword());
    database.executeScript(qv::test::sampleSchema());
    database.executeScript("INSERT INTO CAIXA (ID) VALUES (41);\n");
    // USUALG.ini stands one folder above the database and leads to it through DIR, so the accented
    // path has to be read from the file and then passed on to the server.
    qv::test::writeSettings(top / "USUALG.ini", (folder.string() + "/").c_str(), qv::test::testServer().c_str());
    // A check of the test's own conditions: with a plain ASCII password the test would pass
    // without having shown anything about the characters it is meant for. The '=' and ';' also
    // matter, as both can have a meaning in a settings file.
    ASSERT_NE(qv::test::testServerPassword().find("\xC3\xA7\xC3\xA3o\xE2\x82\xAC=;"), std::string::npos)
        << "the test command gives SYSDBA a password with non-ASCII characters, '=' and ';'";
    qv::test::writePasswordFile(top / "quelvarn.conf", qv::test::testServerPassword());
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const qv::test::ProcessResult result =
            qv::test::runProcess(std::string("LC_ALL=") + locale + " " + qv::test::cliCommand() + " --dry-run --ini " +
                                 qv::test::shellQuoted((top / "USUALG.ini").string()));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("GEN_CAIXA_ID: atual 0, maior valor 41: atrasado\n"), std::string::npos)
            << result.out;
    }
}

// The program is started in a folder that holds a complete database of the same name. DIR left
// empty or given as a relative path must be taken from the folder of USUALG.ini, so the decoy has
// to stay the same byte for byte.
TEST(CommandLineProcess, TheWorkingFoldersDatabaseIsNeverTouched)
{
    SampleInstallation decoy;
    decoy.database.release();
    const std::string decoyBytes = fileBytes(decoy.database.file());
    SampleInstallation installation;
    installation.database.release();
    struct Case {
        const char* dir;
        int status;
        std::string firstLine;
    };
    // An empty DIR means the installation's own folder and the run succeeds. "dados/" is joined to
    // that folder too, where there is no such database, and the error names the full path that was
    // tried.
    const Case cases[] = {
        {"", 0, ""},
        {"dados/", 2,
         "O arquivo do banco de dados \"" + (installation.folder / "dados" / "DATAGES.FDB").string() +
             "\" não foi encontrado ou não pôde ser aberto. Confira DIR em USUALG.ini."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        qv::test::writeSettings(installation.folder / "USUALG.ini", c.dir, "");
        const qv::test::ProcessResult result =
            qv::test::runProcess("cd " + qv::test::shellQuoted(decoy.folder.path().string()) + " && " +
                                 qv::test::cliCommand() + " --ini " + iniOf(installation));
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.firstLine);
        EXPECT_EQ(fileBytes(decoy.database.file()), decoyBytes) << "the decoy database was written";
    }
    // Only now are values drawn, as nextValue() writes to the file and would spoil the comparison
    // of bytes above. The installation gives 5000000001, so it was raised; the decoy gives 5, one
    // more than the 4 it has in the sample.
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000001") << "the installation's database was run";
    EXPECT_EQ(decoy.database.nextValue("GEN_CAIXA_ID"), "5");
}

TEST(CommandLineProcess, EmbeddedNeverFallsBackToAServerOnThisMachine)
{
    // The client library's own configuration, pointed at a port where a listener counts arrivals.
    const fs::path packageRoot = qv::test::firebirdRoot();
    // Without a Firebird root there is nothing to build the private one from. That is a skip on a
    // machine where no server was promised and a failure where one is required, so the test cannot
    // drop out unnoticed there.
    if (packageRoot.empty()) {
        if (qv::test::serverRequired()) FAIL() << "the test command names no Firebird root";
        GTEST_SKIP() << "no Firebird root given (QUELVARN_TEST_FB_ROOT)";
    }
    ASSERT_TRUE(fs::exists(packageRoot / "plugins" / ("lib" QUELVARN_FIREBIRD_ENGINE ".so"))) << packageRoot;
    const qv::test::SilentListener listener;
    const qv::test::TempDir root;
    // Firebird 4 refuses a module it reaches through a symbolic link: those are copied.
    for (const auto& entry : fs::directory_iterator(packageRoot)) {
        const fs::path name = entry.path().filename();
        // The package's own configuration is left out because a different one is written below.
        // Linked here, the file would be reached through the link and the package's copy
        // overwritten.
        if (name == "firebird.conf") continue;
        if (name == "plugins" || name == "intl")
            fs::copy(entry.path(), root / name, fs::copy_options::recursive);
        else
            fs::create_symlink(entry.path(), root / name);
    }
    // Any connection that names no port now goes to the listener. The client library can try a
    // server on the same machine once the embedded engine has not opened a file, and such an
    // attempt would be counted there.
    qv::test::writeFile(root / "firebird.conf", "RemoteServicePort = " + std::to_string(listener.port()) + "\n");
    const qv::test::TempDir installation;
    // DIR names a folder without a database and LOCAL is empty: the file cannot be opened, which
    // is just the moment at which a library would look for a server instead.
    qv::test::writeSettings(installation / "USUALG.ini", (installation.path().string() + "/").c_str(), "");
    qv::test::writePasswordFile(installation / "quelvarn.conf", "never-sent-42");

    const auto before = std::chrono::steady_clock::now();
    const qv::test::ProcessResult result =
        qv::test::runProcess("FIREBIRD=" + qv::test::shellQuoted(root.path().string()) + " " + qv::test::cliCommand() +
                             " --dry-run --ini " + qv::test::shellQuoted((installation / "USUALG.ini").string()));
    // The listener accepts and never answers, so a connection attempt would also show as a long
    // wait. Ending within three seconds is a second sign that none was made.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("O arquivo do banco de dados", 0), 0u) << result.err;
    EXPECT_EQ(listener.accepted(), 0) << "the password went to a server nobody named";
}

// Started without --ini, the program has to find USUALG.ini by itself. Both decoys lead to folders
// without a database, so taking either gives an error instead of the sample's values.
TEST(CommandLineProcess, ALinkInAnInstallationsFolderServesThatFolder)
{
    // An installed copy with a decoy beside it, a link to it in the installation's
    // folder, and another decoy in the working folder: only the link's folder counts.
    const qv::test::TempDir installed;
    fs::copy_file(qv::test::cliProgram(), installed / "quelvarn-cli");
    qv::test::writeSettings(installed / "USUALG.ini", "/decoy-beside-the-copy/", "");
    const qv::test::TempDir working;
    qv::test::writeSettings(working / "USUALG.ini", "/decoy-in-the-working-folder/", "");
    SampleInstallation installation;
    installation.database.release();
    fs::create_symlink(installed / "quelvarn-cli", installation.folder / "quelvarn-cli");

    for (const std::string& startedAs :
         {(installation.folder / "quelvarn-cli").string(), std::string("./quelvarn-cli")}) {
        SCOPED_TRACE(startedAs);
        // "./quelvarn-cli" can only be started from the folder that holds the link, so that case
        // runs there. The full path is run from the folder with the decoy, where using the working
        // folder would be noticed.
        const std::string folder =
            startedAs.front() == '.' ? installation.folder.path().string() : working.path().string();
        const qv::test::ProcessResult result = qv::test::runProcess("cd " + qv::test::shellQuoted(folder) + " && " +
                                                                    qv::test::shellQuoted(startedAs) + " --dry-run");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("GEN_CAIXA_ID: atual 4, maior valor 5000000000: atrasado\n"), std::string::npos)
            << result.out;
    }
}

// Each case puts something else at the place of the password file. The program must refuse it
// within three seconds, with status 2, a message that names the file and the problem, and no word
// of the password.
TEST(CommandLineProcess, APasswordFileThatIsNoReadableRegularFileIsRefusedAtOnce)
{
    SampleInstallation installation;
    installation.database.release();
    const fs::path conf = installation.folder / "quelvarn.conf";
    const std::string begins = "[QuelvarnDB][quelvarn.conf] O arquivo de senha \"" + conf.string() + "\" ";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string problem;
        std::string runAs;  // a command prefix
    };
    // Root reads any file, so the unreadable case runs as an unprivileged user,
    // from a copy of the program that user can reach wherever the build lies.
    const bool root = geteuid() == 0;
    const qv::test::TempDir programFolder;
    fs::copy_file(qv::test::cliProgram(), programFolder / "quelvarn-cli");
    const std::string program = qv::test::shellQuoted((programFolder / "quelvarn-cli").string());
    // Mode 0755, which lets the unprivileged user pass through both folders. Without it that user
    // would fail to start the program or to reach the file at all, and the message would be about
    // something other than the file's own permissions.
    const auto reachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(programFolder.path(), reachable);
    fs::permissions(installation.folder.path(), reachable);
    // For the unreadable case root writes the file for its owner alone and runs the program as
    // user 65534; an ordinary user simply takes all permissions away. The text with the NUL byte
    // is given its length, 21, because a string built from the literal alone would end at the NUL:
    // 16 characters, the NUL, then " 0" and the line end.
    const Case cases[] = {
        {"a FIFO", [&] { mkfifo(conf.c_str(), 0600); }, "não é um arquivo comum", ""},
        {"a folder",
         [&] {
             fs::create_directory(conf);
             fs::permissions(conf, fs::perms::owner_all);
         },
         "não é um arquivo comum", ""},
        {"unreadable for the running user",
         [&] {
             qv::test::writePasswordFile(conf, "hidden-42", {},
                                         root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
         },
         "não pôde ser lido por este usuário", root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""},
        {"writable by others (0622)",
         [&] {
             qv::test::writePasswordFile(conf, "hidden-42", {},
                                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write |
                                             fs::perms::others_write);
         },
         "pode ser alterado por outros usuários", ""},
        {"writable by its group, which may read it (0660)",
         [&] {
             qv::test::writePasswordFile(conf, "hidden-42", {},
                                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::group_write);
         },
         "pode ser alterado por outros usuários", ""},
        {"a NUL byte",
         [&] { qv::test::writePasswordFile(conf, "hidden-42", std::string("ConnectTimeout=3\0 0\r\n", 21)); },
         "tem um byte NUL na linha 3 (chave ConnectTimeout), que nenhum arquivo de texto tem; a conexão não foi "
         "tentada. Salve-o de novo como texto, sem esse byte.",
         ""},
    };
    // Copied into a vector because one more case is added only when running as root: no other user
    // may give a file away with chown.
    std::vector<Case> tried(std::begin(cases), std::end(cases));
    // Root's run must not take a password, and its bounds, from a file another user owns and may rewrite.
    if (root)
        tried.push_back({"owned by another user (0600)",
                         [&] {
                             qv::test::writePasswordFile(conf, "hidden-42");
                             if (::chown(conf.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown");
                         },
                         "pertence a outro usuário (UID 65534); a conexão não foi tentada. Dê a posse do arquivo ao "
                         "usuário que executa o programa, ou ao root: chown USUÁRIO \"" +
                             conf.string() + "\"",
                         ""});
    for (const Case& c : tried) {
        SCOPED_TRACE(c.name);
        // The cases leave behind a FIFO, a folder or files of different modes. Removing whatever
        // is there lets each begin with the name free; remove_all also copes with the folder and
        // with there being nothing yet.
        fs::remove_all(conf);
        c.make();
        const auto before = std::chrono::steady_clock::now();
        const qv::test::ProcessResult result =
            qv::test::runProcess(c.runAs + program + " --dry-run --ini " + iniOf(installation));
        // Opening a FIFO for reading normally waits until someone opens it for writing, which
        // nobody does here. The bound shows that the program looks at what the file is before it
        // would wait on it.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(begins + c.problem, 0), 0u) << result.err;
        EXPECT_EQ(result.err.find("hidden-42"), std::string::npos);
    }
}

TEST(CommandLine, PipedOutputOfTheRealProgramHasNoControlCharacters)
{
    SampleInstallation installation;
    installation.database.release();
    const qv::test::ProcessResult result =
        qv::test::runProcess(qv::test::cliCommand() + " --ini " + iniOf(installation));
    EXPECT_EQ(result.status, 0) << result.err;
    // 74 entries and the summary, each on one line. The counter a terminal gets must not appear,
    // nor add lines of its own.
    EXPECT_EQ(count(result.out, "\n"), 75u) << result.out;
    // The cast matters for the accented words of the report: where char is signed, the bytes of
    // their UTF-8 form are negative and would be taken for control characters. Only the line break
    // is allowed below 0x20.
    for (const std::string& output : {result.out, result.err})
        for (const char c : output)
            EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "control character " << int(c);
}

// Goes through the built program for the exit status a shell sees, then inside the process for
// combinations that must be accepted in silence. The sample lags, so each accepted form that
// includes --check gives 3, while a preview or a script gives 0.
TEST(CommandLineProcess, TheOptionsTakenAndRefusedSayTheirStatus)
{
    SampleInstallation installation;
    installation.database.release();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string errorMessage;  // after "quelvarn-cli: "; empty when the options are taken
    };
    const std::string ini = (installation.folder / "USUALG.ini").string();
    const Case cases[] = {
        {{"--bogus"}, 64, "opção desconhecida: --bogus"},
        {{"--ini", ini, "--check", "--raise-only"}, 3, ""},
        {{"--ini", ini, "--sql", "--raise-only"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string command = qv::test::cliCommand();
        // Each argument is quoted on its own, as the command passes through a shell and the path
        // of the temporary folder could hold characters the shell would interpret.
        for (const std::string& argument : c.arguments) command += " " + qv::test::shellQuoted(argument);
        SCOPED_TRACE(command);
        const qv::test::ProcessResult result = qv::test::runProcess(command);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.errorMessage.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_EQ(result.err.rfind("quelvarn-cli: " + c.errorMessage + "\nUso: quelvarn-cli", 0), 0u) << result.err;
    }
    const struct {
        std::vector<std::string> arguments;
        int status;
    } inProcess[] = {
        {{"--dry-run", "--raise-only"}, 0}, {{"--json", "--check"}, 3}, {{"--json", "--dry-run", "--raise-only"}, 0}};
    for (const auto& c : inProcess) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Output result = qv::test::runCommandLineOn(installation, c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err, "");
    }
    // A preview of a raise names what it would raise and what it would keep.
    const Output preview = qv::test::runCommandLineOn(installation, {"--dry-run", "--raise-only"});
    EXPECT_NE(
        preview.out.find("GEN_CAIXA_ID: atual 4, maior valor 5000000000: atrasado, seria elevado para 5000000000\n"),
        std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find("TIPO_61_ID: atual 9999, maior valor 2: adiantado, seria mantido\n"), std::string::npos);
    // Still at 4 after all the runs above, so the first value drawn is 5. Had any of them raised
    // it, this would be 5000000001.
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5") << "a preview changes nothing";
}

// Output goes to /dev/full, where each write fails as if the disk were full. Whatever the option,
// lost output must not pass for success, so even --version and --help end with 74.
TEST(CommandLineProcess, AReportThatCannotBeWrittenIsNoSuccess)
{
    SampleInstallation installation;
    installation.database.release();
    // The empty string, the plain run, comes last. It alone changes generators, and the previews
    // before it therefore all meet the same untouched sample.
    for (const char* arguments : {"--dry-run", "--sql", "--json --dry-run", "--version", "--help", ""}) {
        SCOPED_TRACE(arguments);
        // LC_ALL=C fixes the language of the system's own error text, which the expected message
        // quotes in English within a Portuguese sentence.
        const qv::test::ProcessResult result =
            qv::test::runProcess("LC_ALL=C " + qv::test::cliCommand() + " " + std::string(arguments) + " --ini " +
                                 iniOf(installation) + " > /dev/full");
        EXPECT_EQ(result.status, 74);
        EXPECT_EQ(result.err.rfind("quelvarn-cli: não foi possível escrever a saída (No space left on device): o "
                                   "relatório está incompleto.",
                                   0),
                  0u)
            << result.err;
        const bool saysTheWorkEnded = result.err.find("O trabalho no banco foi até o fim") != std::string::npos;
        // *arguments is the string's first character, so the right side is true for the empty
        // string alone. Only after a run that set generators does the user need to know that the
        // work itself was finished.
        EXPECT_EQ(saysTheWorkEnded, !*arguments) << "said of a run that changed generators alone: " << result.err;
    }
    // The plain run above set every generator although its report was lost.
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000001");
}

// Every file below the folder, read whole: the embedded engine's shared lock files.
std::string everyFileBelow(const fs::path& folder)
{
    // Joins the contents, as the question is only whether some text ended up in any of the files,
    // not in which. A folder that cannot be opened gives an empty string through the error code
    // instead of an exception.
    std::string bytes;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file(error)) bytes += fileBytes(entry.path());
    return bytes;
}

// An opened file gets the lowest free descriptor, so with standard output closed the next file the
// engine opens could become number 1 and receive what is printed. The cases close different
// streams, embedded and through a server, and look for the report where it must not be.
TEST(CommandLineProcess, ClosedStandardStreamsSilenceTheReportAndNothingElse)
{
    // Scripts close a program's output to silence it; the files the engine
    // opens next (its lock files, a server's socket) must never get the
    // report. The engine's lock files here are in a folder of the test's own.
    struct Case {
        const char* closed;
        const char* mode;
        int status;
    };
    const Case cases[] = {
        {">&-", "--check", 3}, {">&- 2>&-", "--check", 3},       {"<&- >&- 2>&-", "--check", 3},
        {">&- 2>&-", "", 0},   {"<&- >&-", "--json --check", 3},
    };
    for (const bool throughServer : {false, true}) {
        if (throughServer && qv::test::testServer().empty()) continue;
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(throughServer ? "server " : "embedded ") + test.closed + " " + test.mode);
            // The two forms need different constructors, and a conditional expression needs one
            // type for both sides; a pointer to the object gives that and keeps the installation
            // alive for the rest of the round.
            const auto made = throughServer ? std::make_unique<SampleInstallation>(qv::test::testServer(),
                                                                                   qv::test::testServerPassword())
                                            : std::make_unique<SampleInstallation>();
            SampleInstallation& installation = *made;
            installation.database.release();
            // A new and empty folder in each round, so that whatever is found in it afterwards was
            // written by this one program.
            const qv::test::TempDir lockFolder;
            // The shell closes the program's streams; its own echo says the status.
            const Output result = qv::test::runProcess(
                "FIREBIRD_LOCK=" + qv::test::shellQuoted(lockFolder.path().string()) + " " + qv::test::cliCommand() +
                " --ini " + iniOf(installation) + " " + test.mode + " " + test.closed + "; echo $?");
            // The redirections apply to the program alone and not to the echo after it, so the
            // number is the only output expected. Any piece of the report that still reached the
            // shell's output would make the comparison fail.
            EXPECT_EQ(result.out, std::to_string(test.status) + "\n");
            // "maior valor" stands in the line of each entry that was read, so its absence shows
            // that no part of the report went into a lock file.
            EXPECT_EQ(everyFileBelow(lockFolder.path()).find("maior valor"), std::string::npos);
            const bool ran = std::string(test.mode).empty();
            EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), ran ? "5000000001" : "5")
                << "a run whose report nobody reads still sets every generator; a check sets none";
        }
    }
}

// Standard output is a pipe nobody reads, where a write raises SIGPIPE, whose default action ends
// the process. The status would then be 141, 128 plus 13, and the generators not yet reached would
// be left as they were. The run has to go on to the end and only report its output as lost.
TEST(CommandLineProcess, AReaderThatGoesAwayCutsTheReportNotTheRun)
{
    SampleInstallation installation;
    installation.database.release();
    qv::test::SpawnedProcess program(cliArguments({"--ini", (installation.folder / "USUALG.ini").string()}),
                                     qv::test::SpawnedProcess::Output::closedPipe);
    EXPECT_EQ(program.waitAtMost(std::chrono::seconds(20)), 74) << "not ended by SIGPIPE (141)";
    const std::string err = program.err();
    EXPECT_EQ(err.rfind("quelvarn-cli: não foi possível escrever a saída", 0), 0u) << err;
    EXPECT_NE(err.find(": o relatório está incompleto. O trabalho no banco foi até o fim. Sem isso, o código de saída "
                       "seria 0.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000001");
    // Lowered from 9999 to the largest key, 2, so the next value is 3. Together with the raise
    // above it shows that the run carried on through changes in both directions.
    EXPECT_EQ(installation.database.nextValue("TIPO_61_ID"), "3") << "the last entry was set too";

    // A plugin whose reader went away says the status its line would have had.
    SampleInstallation lagging;
    lagging.database.release();
    qv::test::SpawnedProcess plugin(
        cliArguments({"--check", "--nagios", "--ini", (lagging.folder / "USUALG.ini").string()}),
        qv::test::SpawnedProcess::Output::closedPipe);
    // In the plugin's form the lost output gives 3 and not 74, as monitoring knows only the
    // statuses 0 to 3. The message still names the 2 that the lag would have given.
    EXPECT_EQ(plugin.waitAtMost(std::chrono::seconds(20)), 3) << "UNKNOWN: the output was lost";
    EXPECT_NE(plugin.err().find("Sem isso, o código de saída seria 2.\n"), std::string::npos)
        << "CRITICAL, as the lost line said: " << plugin.err();
}

// Each case writes a complete USUALG.ini with one thing wrong and expects the message to begin
// with what that is. The file is overwritten in each round, so no case inherits a key from the one
// before.
TEST(CommandLineProcess, WhatUsualgLacksOrHoldsWrongIsSaidBeforeConnecting)
{
    const qv::test::TempDir folder;
    const fs::path ini = folder / "USUALG.ini";
    const std::string file = "\"" + ini.string() + "\"";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The text with a NUL needs its length, 31, for the same reason as any literal holding one:
    // built from the pointer alone it would end inside DIR. The escape sequence in LOCAL must come
    // back as visible \x1b and \x07, so that a message cannot control the terminal it is shown on.
    const Case cases[] = {
        {"empty", "", file + " não tem a seção [BASE]."},
        {"no section", "[OUTRA]\r\nDIR=/srv/\r\n", file + " não tem a seção [BASE]."},
        {"no DIR", "[BASE]\r\nLOCAL=\r\n", file + " não tem a chave DIR na seção [BASE]"},
        {"a colon before the port", "[BASE]\r\nDIR=/srv/\r\nLOCAL=127.0.0.1:38731\r\n",
         "LOCAL=127.0.0.1:38731 em " + file + " não é um endereço de servidor: use host ou host/porta"},
        {"blanks in the host", "[BASE]\r\nDIR=/srv/\r\nLOCAL=srv 01\r\n",
         "LOCAL=srv 01 em " + file + " não é um endereço de servidor"},
        {"a NUL byte in DIR", std::string("[BASE]\r\nDIR=/srv/\0/x/\r\nLOCAL=\r\n", 31),
         file + " tem um byte NUL na linha 2 (chave DIR), que nenhum arquivo de texto tem"},
        {"an escape sequence in LOCAL", "[BASE]\r\nDIR=/srv/\r\nLOCAL=srv\x1b]0;x\x07\r\n",
         "LOCAL=srv\\x1b]0;x\\x07 em " + file + " não é um endereço de servidor"},
        {"another machine's path without a server", "[BASE]\r\nDIR=servidor:/dados/\r\nLOCAL=\r\n",
         "O banco de dados \"" + (folder / "servidor:/dados/DATAGES.FDB").string() +
             "\" não pôde ser aberto neste computador. Com LOCAL vazio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::writeFile(ini, c.text);
        const qv::test::ProcessResult result =
            qv::test::runProcess(qv::test::cliCommand() + " --dry-run --ini " + qv::test::shellQuoted(ini.string()));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
    }
}

// Something at DATAGES.FDB that is no database: the first line says what
// stands there and what to do, the client library's words follow.
TEST(CommandLineProcess, AFileThatIsNoDatabaseIsSaidForWhatItIs)
{
    const qv::test::TempDir folder;
    const fs::path database = folder / "DATAGES.FDB";
    qv::test::writeSettings(folder / "USUALG.ini", (folder.path().string() + "/").c_str(), "");
    const std::string begins = "Em \"" + database.string() + "\" ";
    // The contents range from things that are no file at all to a file of the wrong kind. The text
    // is 40000 characters long, so that it is not mistaken for the empty file and has something to
    // be read as a header.
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(database); }, "há uma pasta"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(database.c_str(), 0600), 0); }, "há um FIFO"},
        {"an empty file", [&] { qv::test::writeFile(database, ""); }, "há um arquivo vazio"},
        {"text", [&] { qv::test::writeFile(database, std::string(40000, 'x')); },
         "há um arquivo de outro tipo, ou danificado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each maker needs the name free: creating the FIFO over a leftover folder, or writing a
        // file into a leftover FIFO, would fail or wait.
        fs::remove_all(database);
        c.make();
        const qv::test::ProcessResult result = qv::test::runProcess(
            qv::test::cliCommand() + " --check --ini " + qv::test::shellQuoted((folder / "USUALG.ini").string()));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(begins + c.said + ", não um banco de dados do Firebird. Confira DIR", 0), 0u)
            << result.err;
        EXPECT_NE(result.err.find("[QuelvarnDB][fbclient] "), std::string::npos) << "the library's words follow";
    }
}

// A folder whose name was written in another encoding holds bytes that are
// no UTF-8, which the client library cannot take in a path: said first, with
// the bytes escaped.
TEST(CommandLineProcess, APathOfBytesThatAreNoUtf8IsSaidForWhatItIs)
{
    const qv::test::TempDir folder;
    // In UTF-8 the byte E9 opens a sequence of three bytes and must be followed by continuation
    // bytes. Here an "o" follows, so the name is valid for the file system but is not UTF-8. The
    // message must show the byte as the four characters \xE9.
    const fs::path installation = folder / "Jo\xE9o";
    fs::create_directories(installation / "dados");
    // DIR is relative, so the invalid byte is not in the settings at all. It reaches the
    // database's path only when the folder of USUALG.ini is put in front.
    qv::test::writeSettings(installation / "USUALG.ini", "dados/", "");
    const qv::test::ProcessResult result = qv::test::runProcess(
        qv::test::cliCommand() + " --check --ini " + qv::test::shellQuoted((installation / "USUALG.ini").string()));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("O caminho do banco de dados \"" + folder.path().string() +
                                   "/Jo\\xE9o/dados/DATAGES.FDB\" tem bytes que não formam UTF-8",
                               0),
              0u)
        << result.err;
}

// Only the form of the address is judged; nothing is looked up or connected to.
TEST(ServerAddress, IsAHostOrAHostAndPort)
{
    // The part after the slash may be a service name as well as a number. An IPv6 address has to
    // stand in brackets, with the slash and port after them.
    for (const char* good : {"srv01", "192.168.0.10", "192.168.0.10/3050", "srv01.empresa.local/gds_db", "[::1]",
                             "[fe80::1]/3050", "127.0.0.1/38731"})
        EXPECT_TRUE(qv::settings::isServerAddress(good)) << good;
    // The refused forms are near misses: a colon before the port, a blank, an IPv6 address without
    // brackets or with one missing, an empty host or port, a second slash and a character no host
    // name has.
    for (const char* bad :
         {"", "127.0.0.1:38731", "srv 01", "::1", "[::1", "srv/", "/3050", "srv/30/50", "a;b", "[::1]:3050"})
        EXPECT_FALSE(qv::settings::isServerAddress(bad)) << bad;
}

// The script is made at one moment and run at a later one, after generators have moved. It must
// therefore compare again when it runs; fixed values written into it would set a generator back.
TEST(CommandLineProcess, TheRaiseOnlyScriptIsSafeRunLaterWhileAGeneratorMoves)
{
    SampleInstallation installation;
    SampleInstallation twin;
    const Output script = qv::test::runCommandLineOn(installation, {"--sql", "--raise-only"});
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_NE(script.out.find("Seguro com o sistema em uso."), std::string::npos);
    EXPECT_EQ(count(script.out, "SET GENERATOR"), 0u);
    // A dry run on the same untouched sample gives the number of lagging generators to expect.
    // Those already level or ahead get no statement.
    EXPECT_EQ(count(script.out, "EXECUTE BLOCK"),
              count(qv::test::runCommandLineOn(installation, {"--dry-run"}).out, ": atrasado\n"))
        << "one statement per lagging generator";
    // The plain script does set fixed values, and so carries the opposite advice: not to be run
    // while the system is in use.
    EXPECT_NE(qv::test::runCommandLineOn(installation, {"--sql"}).out.find("Não rode com o sistema em\n-- uso"),
              std::string::npos);

    // Between review and run, the system hands out values: GEN_CAIXA_ID moves
    // past its column's maximum, GEN_VENDAS_ID a little but not past it.
    installation.database.executeScript(
        "SET GENERATOR GEN_CAIXA_ID TO 5000000100;\nSET GENERATOR GEN_VENDAS_ID TO 60;\n");
    const qv::test::TempDir scratch;
    qv::test::writeFile(scratch / "raise.sql", script.out);
    installation.database.release();
    const qv::test::ProcessResult isql = qv::test::runProcess(
        "isql-fb -q -bail -user SYSDBA -i " + qv::test::shellQuoted((scratch / "raise.sql").string()) + " " +
        qv::test::shellQuoted(installation.database.file().string()));
    ASSERT_EQ(isql.status, 0) << isql.err;
    // The system had moved it to 5000000100, past the 5000000000 known when the script was made.
    // The next value is one more than that, so the script left it alone.
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000101") << "never lowered";
    ASSERT_EQ(qv::test::runCommandLineOn(twin, {"--raise-only"}).status, 0);
    for (const auto& entry : generatorList()) {
        if (entry.generator == "GEN_CAIXA_ID") continue;
        SCOPED_TRACE(entry.generator);
        // At least and not equal, since values handed out in between may have taken a generator
        // further than the run would: GEN_VENDAS_ID was set to 60 and gives 61 here. Less than the
        // twin would mean a raise that the script missed. GEN_CAIXA_ID is skipped because its
        // value has already been drawn and checked.
        EXPECT_GE(std::stoll(installation.database.nextValue(entry.generator)),
                  std::stoll(twin.database.nextValue(entry.generator)))
            << "at least where the run would have left it";
    }
}

// The connection is cut at the same entry twice on one installation, once for the text report and
// once for JSON. Both must tell the same story: 19 entries handled, entry 20 in doubt and 54 not
// tried, 74 in all.
TEST(CommandLineProcess, ALostConnectionEndsTheRunWithOneMessage)
{
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
    qv::test::Gate gate(installation.database, "CONFIG_CST");
    const auto before = currentValues(installation.database);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "terminal");
        // Puts the gate's count of arrivals back to 0. Otherwise the second round would find the
        // first one's arrival and cut the connection before the new program had reached entry 20.
        installation.database.executeScript("SET GENERATOR TEST_GATE_ARRIVED TO 0;\n");
        std::vector<std::string> arguments = {"--ini", (installation.folder / "USUALG.ini").string(), "--raise-only"};
        if (json) arguments.push_back("--json");
        qv::test::SpawnedProcess program(cliArguments(arguments));
        ASSERT_TRUE(gate.waitForArrival()) << program.err();
        // The server drops the program's attachment while entry 20 waits at the gate.
        installation.database.executeScript(
            "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0;\n");
        // Status 1 and not the 2 of a connection lost before any change: entries have been
        // handled, and one of them may have been changed.
        ASSERT_EQ(program.waitAtMost(std::chrono::seconds(20)), 1) << program.out() << program.err();
        const std::string err = program.err();
        const std::string out = program.out();
        // The raise in flight may have been applied before the answer was lost:
        // in doubt, and read again through a new attachment.
        if (!json) {
            EXPECT_NE(
                err.find("A conexão com o banco de dados caiu em GEN_CONFIG_CST_ID (20 de 74), durante um "
                         "comando que alterava esse generator: os 19 anteriores foram tratados; ele ficou em "
                         "dúvida, pois o servidor pode ter aplicado o comando antes de a resposta se perder "
                         "(lido de novo, aparece com o valor que tem agora); os 54 seguintes não foram "
                         "tentados. Rode quelvarn-cli de novo quando o servidor voltar.\n\n[QuelvarnDB][fbclient] "),
                std::string::npos)
                << err;
            EXPECT_EQ(count(err, "caiu"), 1u) << "one message, not one per entry";
            EXPECT_EQ(err.find("nada mais foi alterado"), std::string::npos) << err;
            EXPECT_NE(out.find("GEN_CONFIG_CST_ID: em dúvida: a conexão caiu durante o comando que o alterava; lido "
                               "de novo, está em " +
                               before.at("GEN_CONFIG_CST_ID") + "\n"),
                      std::string::npos)
                << out;
            EXPECT_EQ(count(out, ": não tentado\n"), 54u) << out;
            EXPECT_NE(out.find("GEN_CONTATOS: não tentado\n"), std::string::npos);
            EXPECT_NE(out.find("Falhas: 0  Elevados: "), std::string::npos) << out;
            EXPECT_NE(out.find("Em dúvida: 1  Não tentados: 54"), std::string::npos) << out;
        } else {
            const auto report = nlohmann::json::parse(out);
            ASSERT_EQ(report["entries"].size(), 74u);
            // The array counts from 0 and positions from 1: index 19 is entry 20, the one in
            // doubt, while 20 and 73 are the first and the last of the 54 not tried.
            EXPECT_EQ(report["entries"][19]["error"]["kind"], "in-doubt");
            EXPECT_EQ(std::to_string(report["entries"][19]["after"].get<std::int64_t>()),
                      before.at("GEN_CONFIG_CST_ID"));
            EXPECT_EQ(report["summary"]["inDoubt"], 1);
            EXPECT_EQ(report["entries"][20]["error"]["kind"], "not-tried");
            EXPECT_EQ(report["entries"][73]["error"]["kind"], "not-tried");
            EXPECT_EQ(report["summary"]["notTried"], 54);
        }
        gate.open();
        // open() has let the held statement go; setting this generator back to 0 closes the gate
        // again, so that the next round's program is stopped there too.
        installation.database.executeScript("SET GENERATOR TEST_GATE_OPEN TO 0;\n");
    }
    // Nothing after the lost entry moved.
    const auto after = currentValues(installation.database);
    // Index 20 is entry 21, the first after the one that was lost. The entries before it are not
    // compared, as the runs were free to raise them.
    for (std::size_t i = 20; i < generatorList().size(); ++i)
        EXPECT_EQ(after.at(generatorList()[i].generator), before.at(generatorList()[i].generator));
}

// The connection lost while a statement that sets many generators is in
// flight: the server has already changed those before the entry that waits at
// the gate, so no output may say that nothing more changed. Every entry of the
// statement is in doubt and, read again, reported with what it holds.
TEST(CommandLineProcess, AConnectionLostInASharedStatementLeavesItsEntriesInDoubtReadAgain)
{
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
    qv::test::Gate gate(installation.database, "CONFIG_CST", qv::test::Gate::Form::computedKey);
    // Every generator before the gate's runs ahead: the run lowers each.
    for (std::size_t i = 0; i + 1 < 20; ++i)
        installation.database.executeScript("SET GENERATOR " + generatorList()[i].generator + " TO 777000;\n");
    // Read after the generators have been moved to 777000, so that a later difference is the work
    // of the run and not of the preparation above.
    const auto before = currentValues(installation.database);
    qv::test::SpawnedProcess program(cliArguments({"--ini", (installation.folder / "USUALG.ini").string(), "--json"}));
    ASSERT_TRUE(gate.waitForArrival()) << program.err();
    // Ends all attachments but the test's own and the server's system ones. Only the program is
    // connected besides, so it is the one to lose its connection, in the middle of the statement.
    installation.database.executeScript(
        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0;\n");
    ASSERT_EQ(program.waitAtMost(std::chrono::seconds(20)), 1) << program.out() << program.err();
    gate.open();
    // Read only after the program has ended and the gate is open, and then compared with what the
    // document says about each generator.
    const auto after = currentValues(installation.database);
    const auto report = nlohmann::json::parse(program.out());
    std::vector<int> inDoubt;
    int changedInDoubt = 0;
    for (const auto& entry : report["entries"]) {
        const std::string generator = entry["generator"];
        // An entry without an error has null there, which becomes the empty string. The three
        // branches below then cover the entries in doubt, those not tried and the ones handled
        // normally.
        const std::string kind = entry["error"] == nullptr ? "" : std::string(entry["error"]["kind"]);
        SCOPED_TRACE(generator);
        if (kind == "in-doubt") {
            inDoubt.push_back(entry["position"]);
            EXPECT_EQ(std::to_string(entry["after"].get<std::int64_t>()), after.at(generator)) << "read again";
            // Counts the entries in doubt that really moved. One at least is needed, since
            // otherwise the test would not show why calling them unchanged would be wrong.
            changedInDoubt += after.at(generator) != before.at(generator);
        } else if (kind == "not-tried") {
            EXPECT_EQ(after.at(generator), before.at(generator));
        } else {
            EXPECT_EQ(std::to_string(entry["after"].get<std::int64_t>()), after.at(generator));
        }
    }
    ASSERT_GT(inDoubt.size(), 1u) << "the shared statement's entries";
    // Positions in an unbroken row satisfy last - first + 1 = number: 5 to 22 gives 18 for 18
    // entries. A gap would make the left side larger, so this shows that the doubt covers one
    // statement's entries and nothing else.
    EXPECT_EQ(inDoubt.back() - inDoubt.front() + 1, static_cast<int>(inDoubt.size())) << "one statement's, in a row";
    EXPECT_TRUE(std::find(inDoubt.begin(), inDoubt.end(), 20) != inDoubt.end()) << "the gate's entry among them";
    EXPECT_GT(changedInDoubt, 0) << "the server changed some before the gate: the reason they are in doubt";
    EXPECT_EQ(report["summary"]["inDoubt"], static_cast<int>(inDoubt.size()));
    // Everything after the last entry in doubt was not tried. If that one were position 22, there
    // would be 74 - 22 = 52.
    EXPECT_EQ(report["summary"]["notTried"], 74 - inDoubt.back());
}

TEST(CommandLine, ATextKeyWhoseNumbersRunPastItsTextOrderIsAFinding)
{
    SampleInstallation installation;
    // In text order '150' comes before '1a', as '5' sorts before 'a', and '2' comes after both.
    // The largest text is therefore '2' while the largest number is 150. Following the text order
    // would set the generator to 2 and hand out 150 again later.
    installation.database.executeScript(
        "DROP TABLE CONTATOS;\nCREATE TABLE CONTATOS (ID VARCHAR(10));\n"
        "INSERT INTO CONTATOS (ID) VALUES ('2');\nINSERT INTO CONTATOS (ID) VALUES ('150');\n"
        "INSERT INTO CONTATOS (ID) VALUES ('1a');\n");
    const std::string finding = "GEN_CONTATOS: atenção: CONTATOS.ID guarda texto, e em ordem de texto o maior valor é "
                                "'2', mas o maior número guardado nela é 150. O generator é acertado por esse número";
    const Output dry = qv::test::runCommandLineOn(installation, {"--dry-run"});
    EXPECT_NE(dry.out.find("GEN_CONTATOS: atual 0, maior valor 150: atrasado\n" + finding), std::string::npos)
        << dry.out;
    EXPECT_EQ(count(dry.out, "atenção:"), 1u) << "numeric keys have no such finding";
    const auto report = nlohmann::json::parse(qv::test::runCommandLineOn(installation, {"--json", "--check"}).out);
    // Index 20 is the 21st entry of the list; the assertion on its name below guards against the
    // list changing its order.
    const auto& entry = report["entries"][20];
    ASSERT_EQ(entry["generator"], "GEN_CONTATOS");
    ASSERT_EQ(entry["findings"].size(), 1u);
    EXPECT_EQ(entry["findings"][0]["code"], "text-key-order");
    EXPECT_TRUE(report["entries"][0]["findings"].empty());
    // The run follows the largest whole number, so that the next value is no stored key, and says so.
    const Output raise = qv::test::runCommandLineOn(installation, {"--raise-only"});
    EXPECT_NE(raise.out.find("elevado para 150\n" + finding), std::string::npos) << raise.out;
    EXPECT_EQ(installation.database.nextValue("GEN_CONTATOS"), "151");
    installation.database.executeScript("SET GENERATOR GEN_CONTATOS TO 900;\n");
    // The plain run approaches from the other side: the generator was put at 900 and has to come
    // down to 150, not to the 2 that the text order would give. It also brings all the others
    // level, which the quiet check after it relies on.
    const Output run = qv::test::runCommandLineOn(installation);
    EXPECT_NE(run.out.find("reduzido para 150\n" + finding), std::string::npos) << run.out;
    EXPECT_EQ(installation.database.nextValue("GEN_CONTATOS"), "151");
    // Nothing to be done: a quiet check, from cron, says nothing of it.
    const Output quiet = qv::test::runCommandLineOn(installation, {"--check", "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    // Lagging again, now alone among the 74, so the quiet check has exactly one generator to
    // report, together with its finding.
    installation.database.executeScript("SET GENERATOR GEN_CONTATOS TO 3;\n");
    const Output lagging = qv::test::runCommandLineOn(installation, {"--check", "--quiet"});
    EXPECT_EQ(lagging.status, 3);
    EXPECT_EQ(lagging.out.rfind("GEN_CONTATOS: atual 3, maior valor 150: atrasado\n" + finding, 0), 0u) << lagging.out;
    EXPECT_EQ(count(lagging.out, ": atual "), 1u) << "nothing of the generators in line";
    // Where no value is a whole number, the text order's largest value is refused, as always.
    installation.database.executeScript("DELETE FROM CONTATOS;\nINSERT INTO CONTATOS (ID) VALUES ('1a');\n");
    // With '1a' the only value left there is no number to follow, and taking the table for empty
    // would be wrong as well. The entry fails and quotes the value.
    const Output refused = qv::test::runCommandLineOn(installation, {"--dry-run"});
    EXPECT_NE(refused.out.find("GEN_CONTATOS: falhou: O maior valor de CONTATOS.ID (\"1a\") não é um número inteiro"),
              std::string::npos)
        << refused.out;
}

// Text keys in the character sets of Brazilian installations and in none:
// every output stays valid UTF-8, the JSON above all, which a byte of no
// character set once ended after the run had raised generators.
TEST(CommandLine, TextInAnyCharacterSetReachesEveryOutputAsUtf8)
{
    // Byte E7 is "ç" in the first two character sets and reaches the outputs as the two UTF-8
    // bytes C3 A7. NONE does not say what the byte means, so it has to be shown as the visible
    // \xE7 and not passed on raw.
    const struct {
        const char* characterSet;
        const char* shown;  // the stored 'Servi' 0xE7 'o', as the outputs show it
    } cases[] = {
        {"WIN1252", "Servi\xC3\xA7o"},
        {"ISO8859_1", "Servi\xC3\xA7o"},
        {"NONE", "Servi\\xE7o"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characterSet);
        SampleInstallation installation;
        // The value is given in hexadecimal, so that the byte itself is stored whatever character
        // set the connection uses for the text of statements.
        installation.database.executeScript(std::string("DROP TABLE CONTATOS;\nCREATE TABLE CONTATOS (ID VARCHAR(10) "
                                                        "CHARACTER SET ") +
                                            c.characterSet +
                                            ");\nINSERT INTO CONTATOS (ID) VALUES (CAST(x'5365727669E76F' AS "
                                            "VARCHAR(10) CHARACTER SET " +
                                            c.characterSet + "));\n");
        const std::string refusal =
            std::string("O maior valor de CONTATOS.ID (\"") + c.shown + "\") não é um número inteiro";
        const Output check = qv::test::runCommandLineOn(installation, {"--check", "--json"});
        // The text key is refused and its entry fails, yet the status is 3 and not 1, as other
        // generators of the sample lag and a lag takes precedence.
        EXPECT_EQ(check.status, 3) << check.err;
        const auto report = nlohmann::json::parse(check.out);
        EXPECT_EQ(std::string(report["entries"][20]["error"]["message"]).rfind(refusal, 0), 0u) << check.out;
        const Output raise = qv::test::runCommandLineOn(installation, {"--raise-only", "--json"});
        EXPECT_EQ(raise.status, 1) << raise.err;
        const auto raised = nlohmann::json::parse(raise.out);
        EXPECT_EQ(raised["summary"]["failed"], 1);
        // The refused entry must not hold back the others: as many were raised as were found
        // lagging, and the document reporting it could still be parsed.
        EXPECT_EQ(raised["summary"]["raised"], raised["summary"]["lagging"]) << "every lagging one raised";
        const Output terminal = qv::test::runCommandLineOn(installation, {"--dry-run"});
        EXPECT_NE(terminal.out.find("GEN_CONTATOS: falhou: " + refusal), std::string::npos) << terminal.out;
    }
}

namespace {

// The first line of a monitoring plugin: the status word, a summary, and
// performance data in the standard 'label'=value[UOM];warn;crit;min;max form.
const std::regex pluginFirstLine(
    R"(^QUELVARN (OK|WARNING|CRITICAL|UNKNOWN) - [^|\n]+?( \| ('[a-z_]+'=-?[0-9.]+(%|s|B|c)?(;@?(~|-?[0-9.]+)?(:(-?[0-9.]+)?)?){0,2}(;-?[0-9.]*){0,2})( '[a-z_]+'=-?[0-9.]+(%|s|B|c)?(;@?(~|-?[0-9.]+)?(:(-?[0-9.]+)?)?){0,2}(;-?[0-9.]*){0,2})*)?$)");

// Without a line break find() gives npos and substr() returns the whole text, so a single line
// that lacks its end still comes back complete.
std::string firstLineOf(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// An INTEGER key whose generator and maximum stand at the given share of its range.
void integerKeyAt(SampleInstallation& installation, double share)
{
    // The product is cut to a whole number: 0.90 gives 1932735282 and 0.96 gives 2061584301. Only
    // the key is stored here; the generator reaches the same value through the plain run that the
    // callers make next.
    const auto value = static_cast<std::int64_t>(2147483647 * share);
    installation.database.executeScript("DROP TABLE ROTAS;\nCREATE TABLE ROTAS (ID INTEGER NOT NULL PRIMARY KEY);\n"
                                        "INSERT INTO ROTAS (ID) VALUES (" +
                                        std::to_string(value) + ");\n");
}

}  // namespace

// One database for each state a plugin can report, along with the ways it can fail. For each the
// exit status and the word on the first line must agree: 0 OK, 1 WARNING, 2 CRITICAL and 3
// UNKNOWN.
TEST(CommandLineProcess, ThePluginFormSpeaksTheMonitoringConventions)
{
    SampleInstallation lagging;
    SampleInstallation inLine;
    ASSERT_EQ(qv::test::runCommandLineOn(inLine).status, 0);
    SampleInstallation nearTheEnd;
    integerKeyAt(nearTheEnd, 0.90);
    // Brings the generator level with the large key, so that the only thing left to report is how
    // much of the range is used. A lag would be critical by itself and hide the warning.
    ASSERT_EQ(qv::test::runCommandLineOn(nearTheEnd).status, 0);
    SampleInstallation atTheEnd;
    integerKeyAt(atTheEnd, 0.96);
    ASSERT_EQ(qv::test::runCommandLineOn(atTheEnd).status, 0);
    const qv::test::TempDir unreachable;
    qv::test::writeSettings(unreachable / "USUALG.ini", "/srv/", "127.0.0.1/1");
    const qv::test::TempDir missing;
    for (SampleInstallation* installation : {&lagging, &inLine, &nearTheEnd, &atTheEnd})
        installation->database.release();
    struct Case {
        const char* name;
        std::string ini;
        std::vector<std::string> more;
        int status;
        std::string begins;
        std::string names;  // a generator the summary must name
    };
    // The same database at 90 % gives a warning by default and passes with the threshold raised to
    // 91, so it is the threshold that decides. An unreachable server is critical, while a missing
    // settings file, an unwritable metrics file and a wrong use of the options are unknown: there
    // the check could say nothing of the generators or could not deliver it.
    const Case cases[] = {
        {"in line", (inLine.folder / "USUALG.ini").string(), {}, 0, "QUELVARN OK - loja: 74 generators", ""},
        {"lagging", (lagging.folder / "USUALG.ini").string(), {}, 2, "QUELVARN CRITICAL - loja: ", "GEN_CAIXA_ID"},
        {"90 % of an INTEGER key",
         (nearTheEnd.folder / "USUALG.ini").string(),
         {},
         1,
         "QUELVARN WARNING - loja: 1 perto do fim da faixa: GEN_ROTAS_ID (90.0%)",
         "GEN_ROTAS_ID"},
        {"90 % under -w 91", (nearTheEnd.folder / "USUALG.ini").string(), {"-w", "91"}, 0, "QUELVARN OK - loja: ", ""},
        {"96 % of an INTEGER key",
         (atTheEnd.folder / "USUALG.ini").string(),
         {},
         2,
         "QUELVARN CRITICAL - loja: ",
         "GEN_ROTAS_ID (96.0%)"},
        {"unreachable server", (unreachable / "USUALG.ini").string(), {}, 2, "QUELVARN CRITICAL - loja: ", ""},
        {"missing USUALG.ini",
         (missing / "USUALG.ini").string(),
         {},
         3,
         "QUELVARN UNKNOWN - loja: USUALG.ini não localizado",
         ""},
        {"a textfile that cannot be written",
         (inLine.folder / "USUALG.ini").string(),
         {"--prometheus", (missing / "nowhere" / "q.prom").string()},
         3,
         "QUELVARN UNKNOWN - loja: o arquivo de métricas",
         "No such file or directory"},
        {"usage error",
         (inLine.folder / "USUALG.ini").string(),
         {"--dry-run"},
         3,
         "QUELVARN UNKNOWN - uso incorreto: use apenas uma das opções",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command =
            qv::test::cliCommand() + " --check --nagios --instance loja --ini " + qv::test::shellQuoted(c.ini);
        for (const std::string& argument : c.more) command += " " + qv::test::shellQuoted(argument);
        const qv::test::ProcessResult result = qv::test::runProcess(command);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        const std::string first = firstLineOf(result.out);
        EXPECT_EQ(first.rfind(c.begins, 0), 0u) << first;
        // Applied to failures as well as to good results, since monitoring reads the first line by
        // the same rules in either case. The performance data are optional in the pattern, as a
        // check that never reached the database has none.
        EXPECT_TRUE(std::regex_match(first, pluginFirstLine)) << first;
        if (!c.names.empty()) {
            EXPECT_NE(first.find(c.names), std::string::npos) << first;
        }
        EXPECT_EQ(result.out.find("DatabasePassword"), std::string::npos);
    }
    const Output critical = qv::test::runCommandLineOn(lagging, {"--check", "--nagios"});
    EXPECT_NE(critical.out.find(" | 'lagging'="), std::string::npos) << critical.out;
    EXPECT_NE(critical.out.find("\nGEN_CAIXA_ID: atrasado, atual 4, maior valor 5000000000"), std::string::npos)
        << critical.out;
}

TEST(CommandLineProcess, APluginThatHasNotEndedWithinItsTimeSaysUnknownAndEnds)
{
    // A server that accepts and never answers holds the check for its 30 s time-out.
    const qv::test::SilentListener silent;
    const qv::test::TempDir installation;
    qv::test::writeSettings(installation / "USUALG.ini", "/srv/", silent.address().c_str());
    // Thirty seconds allowed for connecting against one second for the whole check. The gap
    // between them leaves no doubt as to which limit ended the program.
    qv::test::writePasswordFile(installation / "quelvarn.conf", "never-sent-42", "ConnectTimeout=30\r\n");
    const qv::test::ProcessResult result =
        qv::test::runProcess(qv::test::cliCommand() + " --check --nagios --instance loja -t 1 --ini " +
                             qv::test::shellQuoted((installation / "USUALG.ini").string()));
    // Only the alarm writes this line: the check was ended at -t, not by its time-out.
    EXPECT_EQ(result.status, 3);
    // The whole output is compared, not just its beginning: the check must not add a report of its
    // own after the line that gave up on it.
    EXPECT_EQ(result.out, "QUELVARN UNKNOWN - loja: o check não terminou em 1 s (-t)\n");
}

// The metrics file is checked by content, by the tool that knows its format, for leftovers beside
// it, and by reading it while it is being rewritten. After that a failing check has to replace the
// good figures, so that old ones are not taken for current.
TEST(CommandLineProcess, TheTextfileIsValidWholeAndWrittenWhenTheCheckFails)
{
    SampleInstallation installation;
    installation.database.release();
    const qv::test::TempDir collector;
    const fs::path prom = collector / "quelvarn.prom";
    const std::string check = qv::test::cliCommand() + " --check --instance loja --prometheus " +
                              qv::test::shellQuoted(prom.string()) + " --ini " + iniOf(installation);
    const qv::test::ProcessResult result = qv::test::runProcess(check);
    EXPECT_EQ(result.status, 3) << result.err;
    const std::string metrics = fileBytes(prom);
    // The lag is the distance still to go: 5000000000 less the 4 the generator stands at is
    // 4999999996.
    EXPECT_NE(metrics.find("quelvarn_generator_lag{installation=\"loja\",generator=\"GEN_CAIXA_ID\",table=\"CAIXA\","
                           "column=\"ID\"} 4999999996\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("quelvarn_check_success{installation=\"loja\"} 1\n"), std::string::npos);
    EXPECT_NE(metrics.find("quelvarn_check_untied_generators{installation=\"loja\"} 0\n"), std::string::npos)
        << metrics;
    // Given the file on standard input, promtool judges the format as a whole, which the searches
    // for single lines above cannot do.
    const qv::test::ProcessResult promtool =
        qv::test::runProcess("promtool check metrics < " + qv::test::shellQuoted(prom.string()));
    EXPECT_EQ(promtool.status, 0) << promtool.out << promtool.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(collector.path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";

    // A reader that opens the file while checks rewrite it sees a whole file every time.
    std::atomic<bool> done{false};
    // Both counters are written by the reader's thread alone and looked at only after join(), so
    // they can be plain integers.
    int partial = 0;
    int whole = 0;
    std::thread reader([&] {
        while (!done) {
            const std::string seen = fileBytes(prom);
            if (seen.empty()) continue;
            // Counts as whole only if the metric with the time of the last run is there and the
            // text ends with a line break. A file caught halfway through being written would lack
            // one or the other.
            if (seen.find("quelvarn_check_last_run_timestamp_seconds ") != std::string::npos && seen.back() == '\n')
                ++whole;
            else
                ++partial;
        }
    });
    for (int i = 0; i < 5; ++i) qv::test::runProcess(check);
    done = true;
    reader.join();
    EXPECT_EQ(partial, 0);
    // Guards the line above: no partial file seen means something only if the reader saw the file
    // at all.
    EXPECT_GT(whole, 0);

    const qv::test::TempDir unreachable;
    qv::test::writeSettings(unreachable / "USUALG.ini", "/srv/", "127.0.0.1/1");
    // Writes over the file of the successful checks. The success metric has to go from 1 to 0
    // there, with the reason beside it, even though the check never reached a database.
    const qv::test::ProcessResult failed = qv::test::runProcess(
        qv::test::cliCommand() + " --check --instance loja --prometheus " + qv::test::shellQuoted(prom.string()) +
        " --ini " + qv::test::shellQuoted((unreachable / "USUALG.ini").string()));
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(fileBytes(prom).find("quelvarn_check_success{installation=\"loja\"} 0\n"), std::string::npos)
        << fileBytes(prom);
    EXPECT_NE(fileBytes(prom).find("quelvarn_check_failure{installation=\"loja\",reason=\"connection\"} 1\n"),
              std::string::npos)
        << "an alert can say why";

    // A folder the check cannot write into: the file named, with the system's cause.
    const qv::test::ProcessResult unwritable = qv::test::runProcess(
        qv::test::cliCommand() + " --check --prometheus " +
        qv::test::shellQuoted((collector / "no" / "q.prom").string()) + " --ini " + iniOf(installation));
    // Without --nagios the file that could not be written gives 74; the plugin's form reports the
    // same failure as 3.
    EXPECT_EQ(unwritable.status, 74);
    EXPECT_NE(unwritable.err.find("o arquivo de métricas \"" + (collector / "no" / "q.prom").string() +
                                  "\" não foi gravado: não foi possível criar"),
              std::string::npos)
        << unwritable.err;
    EXPECT_NE(unwritable.err.find("(No such file or directory)"), std::string::npos) << unwritable.err;
}

// The installation is named after its folder, however the program was
// started: through a link in the folder as ./quelvarn-cli, or with a path
// that runs through "." and "..".
TEST(CommandLineProcess, TheInstallationIsNamedAfterItsFolderHoweverItIsStarted)
{
    SampleInstallation installation;
    installation.database.release();
    fs::create_symlink(qv::test::cliProgram(), installation.folder / "quelvarn-cli");
    const std::string folder = installation.folder.path().filename().string();
    const std::string inFolder = "cd " + qv::test::shellQuoted(installation.folder.path().string()) + " && ";
    // The first form gives no path, the second one that starts with ".", and the third leaves the
    // folder and comes back into it. The name expected is the same for all three; a name taken
    // from the path as written would be "." or empty.
    for (const std::string& command :
         {inFolder + "./quelvarn-cli --check --nagios", inFolder + "./quelvarn-cli --check --nagios --ini ./USUALG.ini",
          inFolder + "./quelvarn-cli --check --nagios --ini ../" + folder + "/./USUALG.ini"}) {
        SCOPED_TRACE(command);
        const qv::test::ProcessResult result = qv::test::runProcess(command);
        EXPECT_EQ(result.out.rfind("QUELVARN CRITICAL - " + folder + ": ", 0), 0u) << result.out << result.err;
    }
}

// In the group-writable folder a support desk shares, another member of the
// group may plant links under every name the writer could use, or put a
// link, a FIFO or a device where the textfile goes: the check writes its own
// new file, or refuses and says what stands there, and never writes through
// anything it did not create.
TEST(CommandLineProcess, TheTextfileWriterFollowsNoPlantedName)
{
    SampleInstallation installation;
    installation.database.release();
    const qv::test::TempDir collector;
    const qv::test::TempDir elsewhere;
    const fs::path victim = elsewhere / "victim.txt";
    qv::test::writeFile(victim, "kept\n");
    const fs::path prom = collector / "quelvarn.prom";
    // Always the same check with only the metrics file's path changing, in the plugin's form, so
    // that a refusal shows both in the status and on the first line.
    const auto check = [&](const fs::path& target) {
        return qv::test::runProcess(qv::test::cliCommand() + " --check --nagios --instance loja --prometheus " +
                                    qv::test::shellQuoted(target.string()) + " --ini " + iniOf(installation));
    };
    // Links under the names a writer of a foreseeable name would take.
    for (int pid = 1; pid < 4000; ++pid)
        fs::create_symlink(victim, collector / (".quelvarn.prom." + std::to_string(pid)));
    // One more foreseeable name beside the numbered ones. All of them lead to the same file
    // elsewhere, so a single look at its content tells whether any was written through.
    fs::create_symlink(victim, collector / ".quelvarn.prom.tmp");
    const qv::test::ProcessResult planted = check(prom);
    EXPECT_EQ(planted.status, 2) << "the sample lags: " << planted.out << planted.err;
    EXPECT_EQ(fileBytes(victim), "kept\n");
    // symlink_status() looks at the name itself and does not follow a link. With status() a link
    // to a regular file would pass here as well.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(prom)));
    EXPECT_NE(fileBytes(prom).find("quelvarn_check_success{installation=\"loja\"} 1\n"), std::string::npos);
    EXPECT_EQ((fs::status(prom).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
        << "the collector reads it as another user";

    struct Target {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* said;
    } const targets[] = {
        {"a link", [&](const fs::path& at) { fs::create_symlink(victim, at); }, "um link simbólico"},
        {"a link to nothing", [&](const fs::path& at) { fs::create_symlink(elsewhere / "nada", at); },
         "um link simbólico"},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, "um FIFO"},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "uma pasta"},
        // /dev/null's own numbers; making a device node takes root.
        {"a device", [](const fs::path& at) { ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 3)), 0); },
         "um dispositivo"},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.what);
        if (std::string(target.what) == "a device" && geteuid() != 0) continue;
        // The name is made from the description without its "a ", giving "FIFO.prom" or "link to
        // nothing.prom". The names differ, so no case meets what an earlier one left in the
        // folder.
        const fs::path at = collector / (std::string(target.what).substr(2) + ".prom");
        target.make(at);
        const qv::test::ProcessResult refused = check(at);
        EXPECT_EQ(refused.status, 3) << refused.out << refused.err;
        EXPECT_EQ(refused.out.rfind("QUELVARN UNKNOWN", 0), 0u) << refused.out;
        EXPECT_NE(refused.err.find("não foi gravado: já existe ali " + std::string(target.said)), std::string::npos)
            << refused.err;
        EXPECT_EQ(fileBytes(victim), "kept\n");
        // For the link to nothing the file it points at must still not exist: opening such a link
        // for writing would normally create it.
        EXPECT_FALSE(fs::exists(elsewhere / "nada"));
    }
    // Looks for files the writer might have left under its temporary name. The planted links begin
    // with the same text and are still there, so links are not counted.
    std::size_t left = 0;
    for (const auto& file : fs::directory_iterator(collector.path()))
        left += file.path().filename().string().rfind(".quelvarn.prom.", 0) == 0 &&
                !fs::is_symlink(fs::symlink_status(file.path()));
    EXPECT_EQ(left, 0u) << "no temporary file is left";
}

// On dialect 1 a name enters SQL plain, so a generator named like a reserved
// word (made on dialect 3, the database then set to dialect 1) cannot be
// written in any statement: it is left aside and said so, never a failed entry.
TEST(CommandLine, ADialectOneGeneratorNamedLikeAKeywordIsLeftAside)
{
    const qv::test::TempDir folder;
    const fs::path database = folder / "DATAGES.FDB";
    // The script is run on isql's default dialect, where the quoted "USER" is a valid name, and
    // only then is the database set to dialect 1. A second generator with an ordinary name shows
    // that the rest of the database is still handled.
    qv::test::writeFile(folder / "create.sql",
                        "CREATE DATABASE '" + database.string() + "' USER 'SYSDBA';\n" +
                            "CREATE TABLE PEDIDOS (ID INTEGER NOT NULL PRIMARY KEY);\n"
                            "INSERT INTO PEDIDOS (ID) VALUES (12);\nCREATE GENERATOR \"USER\";\n"
                            "CREATE GENERATOR G_ORDERS;\nCREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY);\n"
                            "INSERT INTO ORDERS (ID) VALUES (40);\nSET TERM ^ ;\n"
                            "CREATE TRIGGER PEDIDOS_BI FOR PEDIDOS ACTIVE BEFORE INSERT AS BEGIN "
                            "NEW.ID = GEN_ID(\"USER\", 1); END^\n"
                            "CREATE TRIGGER ORDERS_BI FOR ORDERS ACTIVE BEFORE INSERT AS BEGIN "
                            "NEW.ID = GEN_ID(G_ORDERS, 1); END^\nSET TERM ; ^\nCOMMIT;\n");
    // The two commands are joined by &&, so the dialect is changed only if the whole script went
    // through, and a failure of either shows in the status.
    const qv::test::ProcessResult created =
        qv::test::runProcess("isql-fb -q -bail -i " + qv::test::shellQuoted((folder / "create.sql").string()) +
                             " && gfix -user SYSDBA -sql_dialect 1 " + qv::test::shellQuoted(database.string()));
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    qv::test::writeSettings(folder / "USUALG.ini", (folder.path().string() + "/").c_str(), "");
    const std::string ini = (folder / "USUALG.ini").string();
    const Output check = qv::test::runCommandLine({"--ini", ini, "--check", "--all"});
    EXPECT_NE(
        check.out.find("USER: nome que nenhum comando deste banco (dialeto SQL 1) pode escrever; deixado de lado\n"),
        std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("G_ORDERS [ORDERS.ID (trigger)]: atual 0, maior valor 40: atrasado"), std::string::npos)
        << check.out;
    // Left aside is not failed: an entry that could never succeed would otherwise make each check
    // of this database report a failure.
    EXPECT_EQ(count(check.out, ": falhou: "), 0u) << check.out << check.err;
    const Output json = qv::test::runCommandLine({"--ini", ini, "--check", "--all", "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["unquotable"], nlohmann::json::array({"USER"})) << json.out;
}

// An installation migrated from InterBase keeps a database of SQL dialect 1,
// which refuses any statement that declares a BIGINT: the command line reads
// and sets it by plain queries, and refuses plainly a value its programs
// could not receive from a generator.
TEST(CommandLine, ADialectOneDatabaseIsReadAndSetByPlainQueries)
{
    const qv::test::TempDir folder;
    const fs::path database = folder / "DATAGES.FDB";
    // The sample's BIGINT columns become INTEGER, since dialect 1 does not accept the type. The
    // search goes on from the place just replaced, which is safe because INTEGER does not contain
    // the word looked for.
    std::string schema = qv::test::sampleSchema();
    for (std::size_t at = schema.find("BIGINT"); at != std::string::npos; at = schema.find("BIGINT", at))
        schema.replace(at, 6, "INTEGER");
    // Adds to the sample one case for each difficulty: an ordinary lag, a generator ahead, a text
    // key above the INTEGER range, keys stored as floating point, and generators tied only by a
    // trigger, one of them counting downward.
    qv::test::writeFile(
        folder / "create.sql",
        "SET SQL DIALECT 1;\nCREATE DATABASE '" + database.string() + "' USER 'SYSDBA';\n" + schema +
            "INSERT INTO CAIXA (ID) VALUES (517);\nSET GENERATOR GEN_CAIXA_ID TO 4;\n"
            "SET GENERATOR TIPO_61_ID TO 900;\n"
            "DROP TABLE CONTATOS;\nCREATE TABLE CONTATOS (ID VARCHAR(12));\n"
            "INSERT INTO CONTATOS (ID) VALUES ('3000000000');\n"
            // NUMERIC(15,0) is stored as DOUBLE PRECISION on dialect 1: a key of
            // the list's and one only a trigger ties, past what programs receive.
            "DROP TABLE SERSERVICOS;\nCREATE TABLE SERSERVICOS (CODIGO NUMERIC(15,0) NOT NULL PRIMARY KEY);\n"
            "INSERT INTO SERSERVICOS (CODIGO) VALUES (42);\nSET GENERATOR SERVICO_CODIGO TO 50;\n"
            "CREATE GENERATOR G_LOTES;\nCREATE TABLE LOTES (ID NUMERIC(15,0) NOT NULL PRIMARY KEY);\n"
            "INSERT INTO LOTES (ID) VALUES (3000000000);\nSET TERM ^ ;\nCREATE TRIGGER LOTES_BI FOR LOTES ACTIVE "
            "BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(G_LOTES, 1); END^\nSET TERM ; ^\n"
            // A generator only a trigger ties, whose name enters SQL plain: on
            // dialect 1 a double quote begins a string.
            "CREATE GENERATOR G_ORDERS;\nCREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY);\n"
            "INSERT INTO ORDERS (ID) VALUES (40);\nSET TERM ^ ;\nCREATE TRIGGER ORDERS_BI FOR ORDERS ACTIVE BEFORE INSERT AS BEGIN "
            "NEW.ID = GEN_ID(G_ORDERS, 1); END^\nSET TERM ; ^\n"
            "SET GENERATOR G_ORDERS TO 7;\n"
            // Keys numbered downward, lowered past the smallest by a plain query.
            "CREATE GENERATOR G_NEG;\nCREATE TABLE NEG (ID INTEGER NOT NULL PRIMARY KEY);\n"
            "INSERT INTO NEG (ID) VALUES (-4);\nSET TERM ^ ;\nCREATE TRIGGER NEG_BI FOR NEG ACTIVE BEFORE INSERT AS "
            "BEGIN NEW.ID = GEN_ID(G_NEG, -1); END^\nSET TERM ; ^\nSET GENERATOR G_NEG TO -1;\nCOMMIT;\n");
    const qv::test::ProcessResult created =
        qv::test::runProcess("isql-fb -q -bail -i " + qv::test::shellQuoted((folder / "create.sql").string()));
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    qv::test::writeSettings(folder / "USUALG.ini", (folder.path().string() + "/").c_str(), "");
    const std::vector<std::string> ini = {"--ini", (folder / "USUALG.ini").string()};
    // Takes the arguments by value, as it puts the --ini pair in front of them; each caller's list
    // stays as it was.
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), ini.begin(), ini.end());
        return qv::test::runCommandLine(arguments);
    };

    const Output check = with({"--check"});
    EXPECT_EQ(check.status, 3) << check.out << check.err;
    EXPECT_EQ(check.out.find("BIGINT"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("GEN_CAIXA_ID: atual 4, maior valor 517: atrasado\n"), std::string::npos) << check.out;
    // Reading is possible for all entries, including the text key of 3000000000. Only setting a
    // generator to such a value is refused, which the next run shows.
    EXPECT_EQ(count(check.out, ": falhou: "), 0u) << check.out;

    // 3000000000 is above the 2147483647 that programs can receive here, so that one entry fails
    // and the status is 1. CAIXA, with 517, is raised in the same run.
    const Output raise = with({"--raise-only"});
    EXPECT_EQ(raise.status, 1) << raise.out;
    EXPECT_NE(raise.out.find("GEN_CAIXA_ID: atual 4, maior valor 517: atrasado, elevado para 517\n"), std::string::npos)
        << raise.out;
    EXPECT_NE(raise.out.find("GEN_CONTATOS: falhou: O maior valor de CONTATOS.ID (3000000000) passa de 2147483647, o "
                             "maior valor que um generator entrega aos programas de um banco de dialeto SQL 1"),
              std::string::npos)
        << raise.out;
    EXPECT_EQ(count(raise.out, ": falhou: "), 1u) << raise.out;
    // Only the plain mode lowers: one generator goes to 0 for a table without keys, the other from
    // 50 to 42, the key stored as floating point that has to come back as a whole number.
    const Output run = with({});
    EXPECT_NE(run.out.find("TIPO_61_ID: atual 900, maior valor 0: adiantado, reduzido para 0\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("SERVICO_CODIGO: atual 50, maior valor 42: adiantado, reduzido para 42\n"),
              std::string::npos)
        << run.out;
    const Output after = with({"--dry-run"});
    EXPECT_NE(after.out.find("GEN_CAIXA_ID: atual 517, maior valor 517: em dia\n"), std::string::npos) << after.out;

    const Output all = with({"--all"});
    EXPECT_NE(all.out.find("G_ORDERS [ORDERS.ID (trigger)]: atual 7, maior valor 40: atrasado, elevado para 40\n"),
              std::string::npos)
        << all.out;
    // With a step of -1 the smallest key counts, not the largest. From -1 the generator would hand
    // out -2, -3 and then -4, which is stored. That makes it lag although -1 is the larger number,
    // and it is moved down to -4 so that -5 comes next.
    EXPECT_NE(
        all.out.find("G_NEG [NEG.ID (trigger)]: atual -1, menor valor -4, passo -1: atrasado, reduzido para -4\n"),
        std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find("G_LOTES: falhou: O maior valor de LOTES.ID (3000000000) passa de "
                           "2147483647, o maior valor que um generator entrega aos programas de um banco de dialeto "
                           "SQL 1"),
              std::string::npos)
        << all.out;
    // CONTATOS from the list and LOTES, tied by its trigger, both hold 3000000000. The other tied
    // generators are set in the same run.
    EXPECT_EQ(count(all.out, ": falhou: "), 2u) << "only the keys beyond INTEGER: " << all.out;
}

// A failure nothing foresaw, after generators were changed (here the live
// report's own, as it tells the third change), ends the run there: the
// changes made so far are still reported as the database holds them, the
// run counts a failure (exit status 1), and the JSON says why it stopped.
TEST(CommandLine, AFailureNothingForesawStillReportsTheChangesMadeBeforeIt)
{
    SampleInstallation installation;
    installation.database.release();
    // A listener that ignores everything but finished entries. It counts those whose value changed
    // and throws at the third, which stands for any failure arising in the middle of a run that is
    // not the database's own.
    struct BreaksAtTheThirdChange : qv::resync::RunListener {
        int changes = 0;
        void startFailed(qv::resync::StartFailure, const qv::resync::Failure&) override {}
        void connected(const std::string&, const std::string&) override {}
        void runStarted(int) override {}
        void entryStarted(int, const qv::resync::PlannedEntry&) override {}
        void entryFailed(const qv::resync::PlannedEntry&, const qv::resync::EntryFailed&) override {}
        void entryFinished(const qv::resync::PlannedEntry&) override {}
        void runFinished(const qv::resync::RunSummary&) override {}
        void entryDone(const qv::resync::PlannedEntry&, const qv::resync::EntryResult& result) override
        {
            // The counter moves only when the value changed, because && does not evaluate its
            // right side otherwise. The exception leaves here after the third change has been made
            // in the database, which is why that change must be in the report too.
            if (result.after != result.before && ++changes == 3) throw std::runtime_error("disco cheio");
        }
    } breaking;
    // The recorder stands between the session and the breaking listener and passes the events on,
    // so it sees the same entries and is left to keep the record when the listener throws.
    qv::cli::RunRecorder recorder(&breaking);
    qv::resync::ResyncSession session(recorder, qv::db::Transactions::keptForRun);
    ASSERT_TRUE(session.start(installation.files()));
    // run() returns a summary although the listener threw: the failure becomes part of the result,
    // with one failure counted and fewer than 74 entries handled.
    const qv::resync::RunSummary summary =
        session.run(qv::resync::RunKind::commandLine(qv::resync::Action::set, qv::resync::TiedGenerators::reported));
    EXPECT_EQ(summary.failed, 1);
    EXPECT_LT(summary.handled, 74);
    const qv::cli::RunRecord& record = recorder.record();
    ASSERT_TRUE(record.ended());
    EXPECT_EQ(record.brokenText, "disco cheio");

    const qv::cli::Options options;
    const qv::cli::CheckModel model = qv::cli::checkModelFor(record, options);
    std::ostringstream json;
    std::ostringstream err;
    qv::cli::writeJson({record, model, options, 0, {}}, json, err);
    const nlohmann::json document = nlohmann::json::parse(json.str());
    EXPECT_EQ(document["runFailure"]["kind"], "unexpected");
    EXPECT_NE(document["runFailure"]["message"].get<std::string>().find("disco cheio"), std::string::npos);
    int changed = 0;
    // The entries are compared with the database itself, each by its "after". An entry listed
    // without having been done, or with a value it never reached, would show here.
    for (const nlohmann::json& entry : document["entries"]) {
        const std::string generator = entry["generator"];
        SCOPED_TRACE(generator);
        EXPECT_EQ(std::to_string(entry["after"].get<std::int64_t>()),
                  installation.database.queryText("SELECT GEN_ID(" + generator + ", 0) AS V FROM RDB$DATABASE"));
        changed += entry["after"] != entry["before"];
    }
    EXPECT_EQ(changed, 3) << "the third change is told too: it was made";
    installation.database.release();
}
