#include "FirebirdTestSupport.h"
#include "cli/CommandLine.h"
#include "resync/Catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using qv::resync::generatorCatalogue;
using qv::test::SampleInstallation;

namespace {

struct Output {
    int status;
    std::string out;
    std::string err;
};

Output run(const std::vector<std::string>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = qv::cli::runCommandLine(arguments, out, err, false);
    return {status, out.str(), err.str()};
}

Output runOn(const SampleInstallation& installation, std::vector<std::string> arguments = {})
{
    arguments.insert(arguments.begin(), {"--ini", (installation.folder / "USUALG.ini").string()});
    return run(arguments);
}

std::map<std::string, std::string> currentValues(qv::test::ScratchDatabase& database)
{
    std::map<std::string, std::string> values;
    for (const auto& entry : generatorCatalogue())
        values[entry.NomeGen] = database.queryText("SELECT GEN_ID(" + entry.NomeGen + ", 0) AS V FROM RDB$DATABASE");
    return values;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

}  // namespace

TEST(CommandLine, RunReportsWhatASeparateConnectionReadsAfterwards)
{
    SampleInstallation installation;
    const auto before = currentValues(installation.database);
    const Output output = runOn(installation);
    ASSERT_EQ(output.status, 0) << output.err;
    EXPECT_TRUE(output.err.empty());

    const std::regex line(R"(^([A-Z0-9_]+): (-?\d+) -> (-?\d+)$)");
    std::istringstream lines(output.out);
    std::string text;
    int reported = 0;
    while (std::getline(lines, text)) {
        std::smatch match;
        if (!std::regex_match(text, match, line)) continue;
        ++reported;
        EXPECT_EQ(match[2].str(), before.at(match[1].str())) << text;
        EXPECT_EQ(installation.database.queryText("SELECT GEN_ID(" + match[1].str() + ", 0) AS V FROM RDB$DATABASE"),
                  match[3].str())
            << text;
    }
    EXPECT_EQ(reported, 74);
    EXPECT_NE(output.out.find("GEN_CAIXA_ID: 4 -> 5000000000\n"), std::string::npos);
    EXPECT_NE(output.out.find("TIPO_61_ID: 9999 -> 2\n"), std::string::npos);
    EXPECT_NE(output.out.find("Falhas: 0\n"), std::string::npos);
}

TEST(CommandLine, DryRunChangesNothingAndAPlainRunThenLeavesAllMatching)
{
    SampleInstallation installation;
    const auto before = currentValues(installation.database);
    const Output dry = runOn(installation, {"--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(currentValues(installation.database), before);
    EXPECT_NE(dry.out.find("GEN_CAIXA_ID: atual 4, maior valor 5000000000: atrasado\n"), std::string::npos);
    EXPECT_NE(dry.out.find("TIPO_61_ID: atual 9999, maior valor 2: adiantado\n"), std::string::npos);
    EXPECT_NE(dry.out.find("GEN_ANOTACOES_ID: atual 0, maior valor 0: em dia\n"), std::string::npos);
    EXPECT_NE(dry.out.find("Atrasados: "), std::string::npos);

    ASSERT_EQ(runOn(installation).status, 0);
    const Output after = runOn(installation, {"--dry-run"});
    EXPECT_EQ(count(after.out, ": em dia\n"), 74u) << after.out;
    EXPECT_NE(after.out.find("Atrasados: 0  Adiantados: 0  Em dia: 74  Falhas: 0\n"), std::string::npos);
}

TEST(CommandLine, RaiseOnlyLeavesAGeneratorThatRunsAheadAlone)
{
    SampleInstallation installation;
    const Output output = runOn(installation, {"--raise-only"});
    ASSERT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(installation.database.nextValue("TIPO_61_ID"), "10000");
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000001");
    EXPECT_NE(output.out.find("TIPO_61_ID: 9999 mantido (maior valor 2)\n"), std::string::npos);
}

TEST(CommandLine, ExitStatusSaysWhatFailed)
{
    {
        SCOPED_TRACE("a failed entry");
        SampleInstallation installation;
        installation.database.executeScript("DROP TABLE ANOTACOES;\n");
        const Output output = runOn(installation);
        EXPECT_EQ(output.status, 1);
        EXPECT_EQ(output.err.rfind("Erro ao atualizar Generator GEN_ANOTACOES_ID\n\n[QuelvarnDB][fbclient] ", 0), 0u)
            << output.err;
        EXPECT_NE(output.out.find("Falhas: 1\n"), std::string::npos);
    }
    const qv::test::TempDir elsewhere;
    {
        SCOPED_TRACE("missing USUALG.ini");
        const Output output = run({"--ini", (elsewhere / "USUALG.ini").string()});
        EXPECT_EQ(output.status, 2);
        EXPECT_EQ(output.err, "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.\n");
    }
    {
        SCOPED_TRACE("failed connection");
        qv::test::writeSettings(elsewhere / "USUALG.ini", "/nonexistent/", "");
        const Output output = run({"--ini=" + (elsewhere / "USUALG.ini").string()});
        EXPECT_EQ(output.status, 2);
        EXPECT_EQ(output.err.rfind("[QuelvarnDB][fbclient] ", 0), 0u) << output.err;
    }
    {
        SCOPED_TRACE("password file readable by others");
        qv::test::writeFile(elsewhere / "quelvarn.conf", "[Quelvarn]\nDatabasePassword=hidden-42\n");
        fs::permissions(elsewhere / "quelvarn.conf", fs::perms::owner_read | fs::perms::others_read);
        const Output output = run({"--ini", (elsewhere / "USUALG.ini").string()});
        EXPECT_EQ(output.status, 2);
        EXPECT_EQ(output.err.find("hidden-42"), std::string::npos);
        EXPECT_EQ(output.out.find("hidden-42"), std::string::npos);
    }
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--ini"}, {"extra"}, {"--ini="}}) {
        SCOPED_TRACE(bad.front());
        const Output output = run(bad);
        EXPECT_EQ(output.status, 64);
        EXPECT_EQ(output.err.rfind("Uso: quelvarn-cli", 0), 0u);
    }
    EXPECT_EQ(run({"--version"}).out, "quelvarn-cli 1.0.0.5\n");
    EXPECT_EQ(run({"--help"}).status, 0);
}

TEST(CommandLine, PipedOutputOfTheRealProgramHasNoControlCharacters)
{
    SampleInstallation installation;
    installation.database.release();
    const std::string command = std::string("'") + QUELVARN_CLI + "' --ini '" +
                                (installation.folder / "USUALG.ini").string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(count(output, "\n"), 75u) << output;
    for (const char c : output)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "control character " << int(c);
}
