/*
 * Runs the resync of generators with their columns against a sample database and checks the
 * outcome in two places: the generators' values read back from the database, and the events and
 * dialogs a recorder kept in place of a real window. A run test builds an installation, changes
 * its data by script where it needs to, starts the form on it, calls run() and then reads both.
 * Scripts that alter tables go before the start, while hooks on onProcessEvents are set between
 * start and run() to act in the middle of a run. The catalogue and statement tests need no
 * database. Positions in the generator list are relied on throughout, so reordering it breaks
 * tests far from the catalogue's own.
 */
#include "support/Installation.h"
#include "support/WindowRecorder.h"
#include "db/StatementRunner.h"
#include "ties/GeneratorList.h"
#include "resync/IntegerText.h"
#include "resync/WindowStatements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;
using qv::test::Recorder;
using qv::test::SampleInstallation;
using qv::test::ScratchDatabase;
using qv::test::TempDir;
using qv::ties::generatorList;
using qv::window::DialogKind;
using qv::window::Label;

namespace {

// The column's largest value plus one, or 1 for an empty table.
std::string expectedNext(ScratchDatabase& database, const qv::ties::ListEntry& entry)
{
    // The sum is done by the server and compared as text, so a column holding 5000000000 gives
    // "5000000001" with no conversion here.
    return database.queryText("SELECT COALESCE(MAX(" + entry.qualifiedColumn + "), 0) + 1 AS V FROM " + entry.table);
}

// Picks the error texts in the order they were shown, leaving out the completion dialog, which is
// of the information kind. Callers rely on that order when they take errors[0] as the failure of
// the earlier entry.
std::vector<std::string> errorDialogs(const Recorder& window)
{
    std::vector<std::string> texts;
    for (const auto& dialog : window.dialogs)
        if (dialog.kind == DialogKind::error) texts.push_back(dialog.text);
    return texts;
}

// A form already started on the installation, ready for run(). The order of the members matters:
// window is a reference into form, so form has to be constructed first. A copy's window would
// still refer to the original's form.
struct StartedForm {
    explicit StartedForm(const SampleInstallation& installation)
    {
        form.logic.start(installation.files());
        // A constructor cannot use the ASSERT macros, which return from the function, so a start
        // that left a message is recorded as a failure and the test goes on. Dialogs are not
        // cleared below, so tests that count them also count on the start showing none.
        if (!window.messages.empty()) ADD_FAILURE() << window.messages.front();
        window.events.clear();  // only the run's own
    }
    qv::test::RecordedWindow form;
    Recorder& window = form.window;
};

// Compares each generator's next value with its column's maximum plus one. The tests count on
// nextValue leaving the generator where it stands: the first run test asks for GEN_CAIXA_ID again
// after this loop and still expects 5000000001.
void expectEveryGeneratorInLine(ScratchDatabase& database)
{
    for (const auto& entry : generatorList()) {
        // The comparison is one line shared by 74 entries, so without the trace a failure would
        // not say which generator it belongs to.
        SCOPED_TRACE(entry.generator);
        EXPECT_EQ(database.nextValue(entry.generator), expectedNext(database, entry));
    }
}

}  // namespace

TEST(Catalogue, HoldsTheSeventyFourEntriesWithTheirOddOnes)
{
    const auto catalogue = generatorList();
    // Has to be an ASSERT: the lines below index up to 73, which would reach past the end of a
    // shorter list.
    ASSERT_EQ(catalogue.size(), 74u);
    // One less than the number of entries, because progress counts from 0: the last entry shows as
    // 73/73.
    EXPECT_EQ(qv::ties::runTotal, 73);
    std::set<std::string> generators;
    for (const auto& entry : catalogue) {
        // What stands before the dot must be the table the entry reads from: "CTE_CAB.ID" gives
        // "CTE_CAB". An entry that disagreed would select a column of one table from another.
        EXPECT_EQ(entry.qualifiedColumn.substr(0, entry.qualifiedColumn.find('.')), entry.table) << entry.generator;
        generators.insert(entry.generator);
    }
    // A set drops duplicates, so 74 names left means no generator is listed twice. If one were,
    // the later entry would overwrite the value set by the earlier.
    EXPECT_EQ(generators.size(), 74u);
    EXPECT_EQ(catalogue[0].generator, "CTE_QTDS_CARGA_GEN");
    EXPECT_EQ(catalogue[2].qualifiedColumn, "CTE_CAB.ID");
    EXPECT_EQ(catalogue[11].generator, "GEN_CAIXA_ID");
    // DAVS stands in the list twice, with different columns, so a table name alone does not
    // identify an entry.
    EXPECT_EQ(catalogue[22].qualifiedColumn, "DAVS.NUMERO");
    EXPECT_EQ(catalogue[23].qualifiedColumn, "DAVS.ID");
    EXPECT_EQ(catalogue[47].qualifiedColumn, "MOV_OPERADORES.ID");
    EXPECT_EQ(catalogue[63].qualifiedColumn, "CMD_RESERVAS.ID");
    EXPECT_EQ(catalogue[72].qualifiedColumn, "SERSERVICOS.CODIGO");
    EXPECT_EQ(catalogue[73].generator, "TIPO_61_ID");
}

TEST(Statements, AreComposedExactly)
{
    const qv::ties::ListEntry caixa{"GEN_CAIXA_ID", "CAIXA.ID", "CAIXA"};
    // An empty table reads as '0' and not as null, which sets the generator to 0 and makes its
    // next value 1.
    EXPECT_EQ(qv::resync::readingStatement(qv::resync::planWindowRun(std::span(&caixa, 1)).entries.front()),
              "SELECT CASE WHEN MAX(CAIXA.ID) IS NULL THEN '0' ELSE MAX(CAIXA.ID) END AS ULTIMO_ID FROM CAIXA");
    // The generator takes the maximum itself, not the maximum plus one: at 517 the next value
    // handed out is 518.
    EXPECT_EQ(qv::resync::settingStatement("GEN_CAIXA_ID", "517"), "SET GENERATOR GEN_CAIXA_ID TO 517");
}

// The value is written into the statement as text, so this check decides what may reach the
// server. It accepts an optional minus and digits within 64 bits, with blanks around them.
TEST(Statements, OnlyIntegersMayBecomePartOfTheSettingStatement)
{
    const std::pair<const char*, std::int64_t> good[] = {
        {"0", 0},
        {"517", 517},
        {"-3", -3},
        {"5000000000", 5000000000},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"  33   ", 33},  // a CHAR column's padded value
    };
    for (const auto& [text, value] : good) EXPECT_EQ(qv::resync::integerIn(text), value) << text;
    // Blanks are the one kind of white space dropped, and just at the ends: a tab, a newline or "5
    // 6" is refused. 9223372036854775808 is one past the largest 64-bit value and must give no
    // result instead of wrapping round.
    for (const char* bad : {"", "   ", "-", "+5", "\t5", "5\n", "1.5", "1e3", "9223372036854775808",
                            "1; DROP TABLE CAIXA", "5 6", "0x10", "--1"})
        EXPECT_FALSE(qv::resync::integerIn(bad).has_value()) << bad;
}

TEST(Run, BringsEveryGeneratorIntoLineAndShowsItsProgress)
{
    SampleInstallation installation;
    StartedForm run(installation);
    run.form.logic.run();

    expectEveryGeneratorInLine(installation.database);
    auto& database = installation.database;
    EXPECT_EQ(database.nextValue("CTE_ID_GEN"), database.nextValue("CTE_NUM_GEN"));
    EXPECT_EQ(database.nextValue("GEN_DAV"), "902");
    EXPECT_EQ(database.nextValue("GEN_DAVSID"), "5");
    // Beyond 32 bits, so this holds only if the value keeps its full width from the reading to the
    // setting.
    EXPECT_EQ(database.nextValue("GEN_CAIXA_ID"), "5000000001");
    EXPECT_EQ(database.nextValue("TIPO_61_ID"), "3");        // was ahead: set back to its column
    EXPECT_EQ(database.nextValue("GEN_ANOTACOES_ID"), "1");  // empty table

    const Recorder& window = run.window;
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errorDialogs(window).empty()) << errorDialogs(window).front();
    std::vector<std::string> counters;
    std::vector<std::string> names;
    for (const std::string& event : window.events) {
        // The prefix "caption 2 " is 10 characters long, so substr(10) leaves the label's text,
        // such as "11/73".
        if (event.rfind("caption 2 ", 0) == 0) counters.push_back(event.substr(10));
        if (event.rfind("caption 1 ", 0) == 0) names.push_back(event.substr(10));
    }
    // This also guards the iterator arithmetic further down: with 74 counters recorded, the first
    // five and last three events exist.
    ASSERT_EQ(counters.size(), 74u);
    for (int k = 0; k < 74; ++k) EXPECT_EQ(counters[k], std::to_string(k) + "/73");
    ASSERT_EQ(names.size(), 74u);
    EXPECT_EQ(names[11], "Atualizando GEN_CAIXA_ID");
    // The bar moves once for each entry, including the last, and so ends one past its maximum of
    // 73.
    EXPECT_EQ(window.position, 74);
    EXPECT_EQ(window.maximum, 73);
    EXPECT_EQ(window.pausedMilliseconds, 74 * 50);
    EXPECT_EQ(window.busyDepth, 0) << "the busy pointer goes as often as it comes";
    // Two statements for each entry, one reading the maximum and one setting the generator, make
    // at least 148.
    EXPECT_GE(window.busyShown, 2 * 74) << "while each statement runs";
    EXPECT_FALSE(window.buttonEnabled);
    EXPECT_FALSE(window.visible.at(Label::lbProgresso));
    EXPECT_TRUE(window.visible.at(Label::lbParcial));
    // The completion dialog must come last, after the button is disabled and the label hidden, so
    // the window already shows its final state when the dialog appears.
    const std::vector<std::string> ending(window.events.end() - 3, window.events.end());
    const std::vector<std::string> expectedEnding = {"button disabled", "visible 1 false",
                                                     "information Atualização Concluída!"};
    EXPECT_EQ(ending, expectedEnding);
    // The labels are shown, then the bar reset, before the first entry.
    const std::vector<std::string> opening(window.events.begin(), window.events.begin() + 5);
    const std::vector<std::string> expectedOpening = {"visible 1 true", "visible 2 true", "position 0", "max 73",
                                                      "caption 1 Atualizando CTE_QTDS_CARGA_GEN"};
    EXPECT_EQ(opening, expectedOpening);
}

TEST(Run, ThroughTheLoopbackServer)
{
    QUELVARN_REQUIRE_SERVER();
    SampleInstallation installation(qv::test::testServer(), qv::test::testServerPassword());
    StartedForm run(installation);
    run.form.logic.run();
    EXPECT_TRUE(errorDialogs(run.window).empty());
    expectEveryGeneratorInLine(installation.database);
}

// The first entry fails for want of its table, the second for want of its generator. The run
// reports both in list order and still goes through all 74 positions.
TEST(Run, MissingTableAndMissingGeneratorFailOnlyTheirOwnEntries)
{
    SampleInstallation installation;
    installation.database.executeScript("DROP TABLE ANOTACOES;\nDROP SEQUENCE GEN_BANCOS_ID;\n");
    StartedForm run(installation);
    run.form.logic.run();

    const auto errors = errorDialogs(run.window);
    ASSERT_EQ(errors.size(), 2u);
    // Only the fixed head of the message is compared exactly, since the words after the tags come
    // from the database library.
    const std::string tableFailure = "Erro ao atualizar Generator GEN_ANOTACOES_ID\r\r[QuelvarnDB][fbclient] ";
    const std::string generatorFailure = "Erro ao atualizar Generator GEN_BANCOS_ID\r\r[QuelvarnDB][fbclient] ";
    EXPECT_EQ(errors[0].substr(0, tableFailure.size()), tableFailure);
    EXPECT_NE(errors[0].find("ANOTACOES"), std::string::npos);
    EXPECT_EQ(errors[1].substr(0, generatorFailure.size()), generatorFailure);
    EXPECT_NE(errors[1].find("GEN_BANCOS_ID"), std::string::npos);
    EXPECT_EQ(run.window.position, 74);
    EXPECT_EQ(run.window.dialogs.back().text, "Atualização Concluída!");
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000001");
}

TEST(Run, EveryEntryFailingStillEndsWithTheCompletionDialog)
{
    // With these arguments none of the 74 entries succeeds, though the form still starts. One
    // error for each entry and the completion dialog make 75.
    SampleInstallation installation({}, {}, false);
    StartedForm run(installation);
    run.form.logic.run();
    EXPECT_EQ(errorDialogs(run.window).size(), 74u);
    EXPECT_EQ(run.window.dialogs.size(), 75u);
    EXPECT_EQ(run.window.dialogs.back().kind, DialogKind::information);
    EXPECT_EQ(run.window.position, 74);
    EXPECT_FALSE(run.window.buttonEnabled);
}

// The column is recreated as text so that its maximum can be something other than a number. That
// maximum must be quoted in the error and go no further.
TEST(Run, NonIntegerMaximumIsRefusedAndTheGeneratorLeftAlone)
{
    SampleInstallation installation;
    installation.database.executeScript("DROP TABLE VERSAO_EXE;\n"
                                        "CREATE TABLE VERSAO_EXE (ID VARCHAR(40));\n"
                                        "INSERT INTO VERSAO_EXE (ID) VALUES ('1; DROP TABLE CAIXA');\n"
                                        "SET GENERATOR GEN_VERSAO_EXE TO 77;\n");
    StartedForm run(installation);
    run.form.logic.run();

    const auto errors = errorDialogs(run.window);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Erro ao atualizar Generator GEN_VERSAO_EXE\r\r"
                         "O maior valor de VERSAO_EXE.ID (\"1; DROP TABLE CAIXA\") não é um número inteiro; "
                         "o generator não foi alterado.");
    // 77 plus one: the generator still stands where the script put it. The count below shows that
    // CAIXA and its two rows are still there, so the text was not run as SQL.
    EXPECT_EQ(installation.database.nextValue("GEN_VERSAO_EXE"), "78");
    EXPECT_EQ(installation.database.queryText("SELECT COUNT(*) AS V FROM CAIXA"), "2");
}

TEST(Run, ACharKeyColumnsPaddedMaximumIsTakenWithoutItsBlanks)
{
    // '33' comes back from CHAR(10) followed by eight blanks and must still give 34. The round
    // without rows expects 1. Starting the generator at 7 tells both results from an entry left
    // alone, which would give 8.
    for (const char* rows : {"INSERT INTO SERSERVICOS (CODIGO) VALUES ('33');\n", ""}) {
        SCOPED_TRACE(*rows ? "with rows" : "empty");
        SampleInstallation installation;
        installation.database.executeScript("DROP TABLE SERSERVICOS;\nCREATE TABLE SERSERVICOS (CODIGO CHAR(10));\n" +
                                            std::string(rows) + "SET GENERATOR SERVICO_CODIGO TO 7;\n");
        StartedForm run(installation);
        run.form.logic.run();
        EXPECT_TRUE(errorDialogs(run.window).empty()) << errorDialogs(run.window).front();
        EXPECT_EQ(installation.database.nextValue("SERVICO_CODIGO"), *rows ? "34" : "1");
    }
}

TEST(Run, LostConnectionFailsEachRemainingEntryThenCompletes)
{
    SampleInstallation installation;
    StartedForm run(installation);
    qv::db::StatementRunner own(run.form.logic.session().connection(), qv::db::Transactions::perStatement);
    // Asked through the run's own connection, because CURRENT_CONNECTION identifies the attachment
    // that asks. Any other connection would give the wrong one to end.
    const std::string attachmentId = *own.readRow("SELECT CURRENT_CONNECTION AS V FROM RDB$DATABASE").textNamed("V");
    int handled = 0;
    run.window.onProcessEvents = [&] {
        // Deleting the row from MON$ATTACHMENTS makes the server end that attachment. Events are
        // handled once for each entry, so the tenth call comes with ten entries done.
        if (++handled == 10)
            installation.database.executeScript(
                "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + attachmentId + ";\n");
    };
    run.form.logic.run();

    const auto errors = errorDialogs(run.window);
    // 74 less the 10 finished entries. The first to fail is therefore the eleventh, index 10 in
    // the list.
    ASSERT_EQ(errors.size(), 64u);
    EXPECT_EQ(errors.front().rfind("Erro ao atualizar Generator " + generatorList()[10].generator + "\r\r", 0), 0u);
    EXPECT_EQ(run.window.dialogs.back().text, "Atualização Concluída!");
    EXPECT_EQ(run.window.position, 74);
}

TEST(Run, ClickDuringARunDoesNothing)
{
    SampleInstallation installation;
    StartedForm run(installation);
    int handled = 0;
    run.window.onProcessEvents = [&] {
        // Calls run() from inside run(), as a click handled during the fifth entry would. The
        // inner call must return at once: a second pass would raise handled above 74, set the
        // maximum again and add a second completion dialog.
        if (++handled == 5) run.form.logic.run();
    };
    run.form.logic.run();
    EXPECT_EQ(handled, 74);
    EXPECT_EQ(run.window.position, 74);
    EXPECT_EQ(run.window.dialogs.size(), 1u);
    EXPECT_EQ(std::count(run.window.events.begin(), run.window.events.end(), "max 73"), 1);
}

TEST(Run, ClosingTheWindowStopsAfterTheEntryInProgress)
{
    SampleInstallation installation;
    StartedForm run(installation);
    int handled = 0;
    run.window.onProcessEvents = [&] {
        // GEN_CAIXA_ID is at index 11, which makes it the twelfth entry, the one in progress when
        // stop() is called.
        if (++handled == 12) run.form.logic.stop();
    };
    run.form.logic.run();
    EXPECT_EQ(handled, 12);
    // A stopped run shows no completion dialog either, unlike a run whose entries failed.
    EXPECT_TRUE(run.window.dialogs.empty());
    // Entry 12 finished and stays committed; entry 13 was never started.
    EXPECT_EQ(installation.database.nextValue("GEN_CAIXA_ID"), "5000000001");
    EXPECT_EQ(installation.database.nextValue("GEN_VENDAS_ID"), "51");
}
