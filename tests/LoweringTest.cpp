// Databases written by others, each numbering its keys its own way: a run
// lowers a generator only where every value it hands out is proven stored,
// as drawn, in the columns it is judged by; everything else it at most
// raises, and a generator that hands out nothing it leaves where it is.
// After every mode, each schema's own way of inserting finds a free key.
#include "support/CommandLineRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

using qv::test::runCli;
using qv::test::SampleInstallation;

namespace {

// One way of numbering keys, with the state it starts in and what a run must make of it. The test
// loads every case into the same database, so table, generator and routine names must differ
// between cases. A case may also lean on another: the one for GD_G_OFFSET has an empty schema
// because the case before it creates that generator.
struct Case {
    const char* what;
    const char* generator;
    const char* schema;            // one statement a line, run before the rows
    // Run only after the schemas of every case exist. Inserts written here fire the schema's own
    // triggers, so they draw from the generator too; that is why many rows end with a SET
    // GENERATOR, which fixes the starting value whatever was drawn before.
    const char* rows;              // the keys stored and where the generator stands
    const char* workload;          // the schema's own inserts, which must find free keys after every run
    // Compared as text, and only after the first run, because the workloads that follow draw
    // further numbers. It is null for GEN_CONEXAO, which moves with each connection made and so
    // has no fixed value to expect.
    const char* after;             // the generator's value after a run with --all
    // Three answers, not two: true and false are the mayLower expected in the generator's JSON
    // entry, while an empty optional means the check must list no entry for that generator.
    std::optional<bool> mayLower;  // nothing where the run ties it to nothing
};

// The value after a run follows from the largest number still stored wherever the draw goes.
// GEN_SELNEW stores 1 and 2, is set to 40 and comes down to 2. GEN_VENDA_C draws 1 to 4, is set to
// 9 and draws 10; deleting sales above 3 leaves 3 in the table, but the log still holds 10, so it
// stays at 10 although it may be lowered. GEN_FATURA stands at 5 under a stored 20 and is raised
// to 20. GEN_MENOS stays at 3, since its keys, -999 to -997, are not the numbers drawn.
const Case cases[] = {
    {"a number returned to the client as well as written into an audit row", "GEN_NUMDOC_L",
     "CREATE TABLE NOTA_L (NUMDOC INTEGER NOT NULL PRIMARY KEY);\n"
     "CREATE TABLE AUDIT_L (ID INTEGER NOT NULL PRIMARY KEY, NUMDOC INTEGER);\n"
     "CREATE GENERATOR GEN_NUMDOC_L;\nCREATE GENERATOR GEN_AUDIT_L;\n"
     "CREATE PROCEDURE EMITIR_L RETURNS (N INTEGER) AS BEGIN N = GEN_ID(GEN_NUMDOC_L, 1); INSERT INTO AUDIT_L (ID, "
     "NUMDOC) VALUES (GEN_ID(GEN_AUDIT_L, 1), :N); SUSPEND; END;\n",
     "INSERT INTO NOTA_L (NUMDOC) VALUES (10);\nINSERT INTO AUDIT_L (ID, NUMDOC) VALUES (3, 3);\n"
     "SET GENERATOR GEN_NUMDOC_L TO 10;\nSET GENERATOR GEN_AUDIT_L TO 3;\n",
     "INSERT INTO NOTA_L (NUMDOC) SELECT N FROM EMITIR_L;\n", "10", false},
    {"a key computed from a drawn generator and one only read", "GD_G_UNIQUE",
     "CREATE TABLE DOC_U (ID BIGINT NOT NULL PRIMARY KEY);\nCREATE GENERATOR GD_G_UNIQUE;\n"
     "CREATE GENERATOR GD_G_OFFSET;\n"
     "CREATE TRIGGER DOC_U_BI FOR DOC_U ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GD_G_UNIQUE, 1) + "
     "GEN_ID(GD_G_OFFSET, 0); END;\n",
     "INSERT INTO DOC_U (ID) VALUES (0);\nINSERT INTO DOC_U (ID) VALUES (0);\nSET GENERATOR GD_G_UNIQUE TO 50;\n",
     "INSERT INTO DOC_U (ID) VALUES (0);\n", "50", false},
    {"the generator only read there hands out nothing", "GD_G_OFFSET", "", "", "", "0", std::nullopt},
    {"the database's own id, only read, stored beside other databases' ids", "GD_G_DBID",
     "CREATE TABLE DBS (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GD_G_DBID;\n"
     "CREATE PROCEDURE REGISTRA_DB AS BEGIN INSERT INTO DBS (ID) VALUES (GEN_ID(GD_G_DBID, 0)); END;\n",
     "SET GENERATOR GD_G_DBID TO 7;\nINSERT INTO DBS (ID) VALUES (900);\n", "", "7", std::nullopt},
    {"a key changed after the draw in the same trigger", "GEN_MENOS",
     "CREATE TABLE MENOS (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_MENOS;\n"
     "CREATE TRIGGER MENOS_BI FOR MENOS ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_MENOS, 1); NEW.ID = "
     "NEW.ID - 1000; END;\n",
     "INSERT INTO MENOS (ID) VALUES (0);\nINSERT INTO MENOS (ID) VALUES (0);\nINSERT INTO MENOS (ID) VALUES (0);\n",
     "INSERT INTO MENOS (ID) VALUES (0);\n", "3", false},
    {"a key changed by a second before-insert trigger", "GEN_DOBRO",
     "CREATE TABLE DOBRO (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_DOBRO;\n"
     "CREATE TRIGGER DOBRO_BI FOR DOBRO ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.ID = GEN_ID(GEN_DOBRO, 1); END;\n"
     "CREATE TRIGGER DOBRO_BI2 FOR DOBRO ACTIVE BEFORE INSERT POSITION 1 AS BEGIN NEW.ID = NEW.ID - 1000; END;\n",
     "INSERT INTO DOBRO (ID) VALUES (0);\nINSERT INTO DOBRO (ID) VALUES (0);\nINSERT INTO DOBRO (ID) VALUES (0);\n",
     "INSERT INTO DOBRO (ID) VALUES (0);\n", "3", false},
    {"a drawn value selected into itself, computed on", "GEN_SUB",
     "CREATE TABLE SUB (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_SUB;\n"
     "CREATE PROCEDURE NOVO_SUB AS DECLARE K INTEGER; BEGIN K = GEN_ID(GEN_SUB, 1); SELECT :K - 1000 FROM "
     "RDB$DATABASE INTO :K; INSERT INTO SUB (ID) VALUES (:K); END;\n",
     "EXECUTE PROCEDURE NOVO_SUB;\nEXECUTE PROCEDURE NOVO_SUB;\nEXECUTE PROCEDURE NOVO_SUB;\n",
     "EXECUTE PROCEDURE NOVO_SUB;\n", "3", false},
    {"a sale's key copied into its log, whose rows outlive deleted sales", "GEN_VENDA_C",
     "CREATE TABLE VENDA_C (ID INTEGER NOT NULL PRIMARY KEY);\n"
     "CREATE TABLE VENDA_C_LOG (ID INTEGER NOT NULL PRIMARY KEY, OP CHAR(1));\nCREATE GENERATOR GEN_VENDA_C;\n"
     "CREATE TRIGGER VENDA_C_BI FOR VENDA_C ACTIVE BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = "
     "GEN_ID(GEN_VENDA_C, 1); END;\n"
     "CREATE TRIGGER VENDA_C_AI FOR VENDA_C ACTIVE AFTER INSERT AS BEGIN INSERT INTO VENDA_C_LOG (ID, OP) VALUES "
     "(NEW.ID, 'I'); END;\n",
     "INSERT INTO VENDA_C (ID) VALUES (NULL);\nINSERT INTO VENDA_C (ID) VALUES (NULL);\n"
     "INSERT INTO VENDA_C (ID) VALUES (NULL);\nINSERT INTO VENDA_C (ID) VALUES (NULL);\n"
     "SET GENERATOR GEN_VENDA_C TO 9;\nINSERT INTO VENDA_C (ID) VALUES (NULL);\nDELETE FROM VENDA_C WHERE ID > 3;\n",
     "INSERT INTO VENDA_C (ID) VALUES (NULL);\n", "10", true},
    {"a list generator a package also draws into another table", "GEN_CAIXA_ID",
     "CREATE TABLE CAIXA_HIST (ID BIGINT NOT NULL PRIMARY KEY, VALOR INTEGER);\n"
     "CREATE PACKAGE CAIXA_PKG AS BEGIN PROCEDURE LANCA (V INTEGER); END;\n"
     "CREATE PACKAGE BODY CAIXA_PKG AS BEGIN PROCEDURE LANCA (V INTEGER) AS BEGIN INSERT INTO CAIXA_HIST (ID, VALOR) "
     "VALUES (GEN_ID(GEN_CAIXA_ID, 1), :V); END END;\n",
     "SET GENERATOR GEN_CAIXA_ID TO 6000000000;\nEXECUTE PROCEDURE CAIXA_PKG.LANCA (1);\nEXECUTE PROCEDURE CAIXA_PKG.LANCA (1);\n",
     "EXECUTE PROCEDURE CAIXA_PKG.LANCA (2);\n", "6000000002", true},
    {"a global temporary table, empty to every other attachment", "GEN_TEMP_G",
     "CREATE GLOBAL TEMPORARY TABLE TEMP_G (ID INTEGER NOT NULL PRIMARY KEY) ON COMMIT PRESERVE ROWS;\n"
     "CREATE GENERATOR GEN_TEMP_G;\n"
     "CREATE TRIGGER TEMP_G_BI FOR TEMP_G ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_TEMP_G, 1); END;\n",
     "SET GENERATOR GEN_TEMP_G TO 100;\n", "", "100", false},
    {"an employee's number given to the supplier the trigger creates", "GEN_FOR",
     "CREATE TABLE FORNECEDOR_E (CODFORNECEDOR INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));\n"
     "CREATE TABLE FUNCIONARIO_E (CODFORNECEDOR INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));\n"
     "CREATE GENERATOR GEN_FOR;\n"
     "CREATE TRIGGER FUNCIONARIO_E_BI FOR FUNCIONARIO_E ACTIVE BEFORE INSERT AS BEGIN new.CODFORNECEDOR = "
     "gen_id(GEN_FOR, 1); INSERT INTO FORNECEDOR_E (CODFORNECEDOR, NOME) VALUES (new.CODFORNECEDOR, new.NOME); END;\n",
     "SET GENERATOR GEN_FOR TO 389;\nINSERT INTO FUNCIONARIO_E (NOME) VALUES ('a');\n"
     "INSERT INTO FORNECEDOR_E (CODFORNECEDOR, NOME) VALUES (400, 'f');\nSET GENERATOR GEN_FOR TO 400;\n",
     "INSERT INTO FUNCIONARIO_E (NOME) VALUES ('b');\n", "400", true},
    {"a receivable's number written into the sales it pays by UPDATE", "COD_AREC",
     "CREATE TABLE RECEB (ID INTEGER NOT NULL PRIMARY KEY);\n"
     "CREATE TABLE VENDA_R (ID INTEGER NOT NULL PRIMARY KEY, NUMEROBORDERO INTEGER);\nCREATE GENERATOR COD_AREC;\n"
     "CREATE PROCEDURE RECEBE (VENDA INTEGER) AS DECLARE codRec INTEGER; BEGIN SELECT gen_id(COD_AREC, 1) FROM "
     "RDB$DATABASE INTO :codRec; INSERT INTO RECEB (ID) VALUES (:codRec); UPDATE VENDA_R SET NUMEROBORDERO = "
     ":codRec WHERE ID = :VENDA; END;\n",
     "INSERT INTO VENDA_R (ID, NUMEROBORDERO) VALUES (1, 750);\nINSERT INTO RECEB (ID) VALUES (700);\n"
     "SET GENERATOR COD_AREC TO 750;\n",
     "EXECUTE PROCEDURE RECEBE (1);\n", "750", true},
    {"an invoice number drawn after loops and inner blocks, lagging", "GEN_FATURA",
     "CREATE TABLE FATURA (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\nCREATE GENERATOR GEN_FATURA;\n"
     "CREATE PROCEDURE FATURAR (Q INTEGER) AS DECLARE I INTEGER = 0; DECLARE F INTEGER; BEGIN WHILE (I < Q) DO BEGIN "
     "I = I + 1; END IF (Q > 0) THEN BEGIN I = 0; END F = GEN_ID(GEN_FATURA, 1); INSERT INTO FATURA (ID, N) VALUES "
     "(:F, :Q); END;\n",
     "INSERT INTO FATURA (ID, N) VALUES (20, 1);\nSET GENERATOR GEN_FATURA TO 5;\n", "EXECUTE PROCEDURE FATURAR (2);\n",
     "20", true},
    {"a key selected into NEW, proven: lowered", "GEN_SELNEW",
     "CREATE TABLE SELNEW (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_SELNEW;\n"
     "CREATE TRIGGER SELNEW_BI FOR SELNEW ACTIVE BEFORE INSERT AS BEGIN SELECT GEN_ID(GEN_SELNEW, 1) FROM "
     "RDB$DATABASE INTO NEW.ID; END;\n",
     "INSERT INTO SELNEW (ID) VALUES (0);\nINSERT INTO SELNEW (ID) VALUES (0);\nSET GENERATOR GEN_SELNEW TO 40;\n",
     "INSERT INTO SELNEW (ID) VALUES (0);\n", "2", true},
    {"a key given by MERGE when no row matches", "GEN_MERGED",
     "CREATE TABLE MERGED (ID INTEGER NOT NULL PRIMARY KEY, K INTEGER);\nCREATE GENERATOR GEN_MERGED;\n"
     "CREATE PROCEDURE JUNTA (K INTEGER) AS BEGIN MERGE INTO MERGED M USING RDB$DATABASE ON (M.K = :K) WHEN NOT "
     "MATCHED THEN INSERT (ID, K) VALUES (GEN_ID(GEN_MERGED, 1), :K); END;\n",
     "EXECUTE PROCEDURE JUNTA (1);\nEXECUTE PROCEDURE JUNTA (2);\nSET GENERATOR GEN_MERGED TO 0;\n",
     "EXECUTE PROCEDURE JUNTA (3);\n", "2", true},
    {"a number a stored function stores and returns", "GEN_FUNC",
     "CREATE TABLE FUNC_T (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_FUNC;\n"
     "CREATE FUNCTION PROXIMO_FUNC RETURNS INTEGER AS DECLARE N INTEGER; BEGIN N = GEN_ID(GEN_FUNC, 1); INSERT INTO "
     "FUNC_T (ID) VALUES (:N); RETURN N; END;\n",
     "INSERT INTO FUNC_T (ID) VALUES (3);\nSET GENERATOR GEN_FUNC TO 9;\n", "", "9", false},
    {"a connection's number drawn by a database trigger", "GEN_CONEXAO",
     "CREATE TABLE CONEXOES (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_CONEXAO;\n",
     "INSERT INTO CONEXOES (ID) VALUES (4);\nSET GENERATOR GEN_CONEXAO TO 10;\n"
     "CREATE TRIGGER AO_CONECTAR ACTIVE ON CONNECT AS BEGIN INSERT INTO CONEXOES (ID) VALUES (GEN_ID(GEN_CONEXAO, "
     "1)); END;\n",
     "", nullptr, true},
};

// A source past 8,000 characters, with characters of four bytes, that draws
// its key after 160 lines of checks.
std::string longTrigger()
{
    // The whole trigger is built on a single line, because a script holds one statement a line; a
    // line break inside the source would cut the statement in two.
    std::string source = "CREATE TRIGGER LONGO_BI FOR LONGO ACTIVE BEFORE INSERT AS BEGIN ";
    // Each check gives N the value it already has, so the trigger leaves the row's N as it was
    // however many checks are added. The comment in each pass holds one character that takes four
    // bytes in UTF-8, which makes the length in bytes differ from the length in characters.
    for (int i = 0; i < 160; ++i)
        source +=
            "IF (NEW.N = " + std::to_string(i) + ") THEN NEW.N = " + std::to_string(i) + "; /* \xF0\x9F\x98\x80 */ ";
    // The draw comes last, so a reader that stops partway through the source, or miscounts its
    // length, misses the only statement that ties GEN_LONGO to a key.
    return source + "NEW.ID = GEN_ID(GEN_LONGO, 1); END;\n";
}

// Returns a pointer into the document passed in, or null when no entry names the generator. The
// document must outlive the pointer, so callers keep the parsed JSON in a local variable instead
// of passing a temporary. It must also have an "entries" member, as reading a missing key of a
// const object is undefined in this library.
const nlohmann::json* entryOf(const nlohmann::json& document, const std::string& generator)
{
    // Iterating by reference matters: the address returned has to be that of the element in the
    // document, not of a copy that ends with the loop.
    for (const auto& entry : document["entries"])
        if (entry["generator"] == generator) return &entry;
    return nullptr;
}

// A step of 0 reads the generator without moving it, so looking at a value does not disturb what a
// later comparison expects. The result stays text, which lets it be compared directly with the
// after field of a case.
std::string valueOf(SampleInstallation& installation, const std::string& generator)
{
    return installation.database.queryText("SELECT GEN_ID(" + generator + ", 0) AS V FROM RDB$DATABASE");
}

}  // namespace

// Prepares every case in one database, compares what a check reports with each case's mayLower,
// then applies four runs in turn with the schemas' own inserts after each. The check comes first
// because it has to see the values the rows left, before any run corrects them.
TEST(Lowering, OnlyAProvenTieLowersAndEachSchemasOwnInsertsFindFreeKeys)
{
    SampleInstallation installation;
    // The schemas go in one after the other in the order of the table, which is what lets a case
    // use a generator that an earlier one created.
    for (const Case& c : cases) installation.database.executeScript(c.schema);
    installation.database.executeScript("CREATE TABLE LONGO (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\n"
                                        "CREATE GENERATOR GEN_LONGO;\n" +
                                        longTrigger());
    // Rows wait until all schemas are in place. The database trigger of GEN_CONEXAO is created
    // here, at the end of the last case's rows, so no connection made before that point draws from
    // its generator.
    for (const Case& c : cases) installation.database.executeScript(c.rows);
    // The three inserts draw 1, 2 and 3 through the long trigger; setting the generator back to 0
    // then leaves it behind its own keys, the state the check must report.
    installation.database.executeScript("INSERT INTO LONGO (N) VALUES (1);\nINSERT INTO LONGO (N) VALUES (1);\n"
                                        "INSERT INTO LONGO (N) VALUES (1);\nSET GENERATOR GEN_LONGO TO 0;\n");

    const qv::test::ProcessResult check = runCli(installation, "--check --all --json");
    // Stops the test here, since output from a run that ended with status 2 could not be relied on
    // to parse as JSON. The other statuses are let through, as many of these generators are
    // deliberately out of step.
    ASSERT_NE(check.status, 2) << check.out << check.err;
    const nlohmann::json checked = nlohmann::json::parse(check.out);
    const nlohmann::json* longo = entryOf(checked, "GEN_LONGO");
    ASSERT_NE(longo, nullptr) << "a draw past 8,000 characters of four-byte text is read";
    // GEN_LONGO stands at 0 while keys 1 to 3 are stored, so it lags; mayLower is true as well,
    // because the draw goes unchanged into NEW.ID and nowhere else.
    EXPECT_EQ((*longo)["state"], "atrasado");
    EXPECT_EQ((*longo)["mayLower"], true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::json* entry = entryOf(checked, c.generator);
        // This asks whether the optional holds a value, not whether that value is true. A case
        // expecting false passes on to the comparisons below; only a case holding nothing ends
        // here.
        if (!c.mayLower) {
            EXPECT_EQ(entry, nullptr) << "it hands out nothing: tied to nothing";
            continue;
        }
        // Fatal because the next lines dereference the pointer. It leaves the whole test, so cases
        // after a missing entry are not looked at.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((*entry)["mayLower"], *c.mayLower);
        // The two fields must agree: a generator that may be lowered carries no doubt, and one
        // that may not must give at least one reason. The list itself is printed when they
        // disagree.
        EXPECT_EQ((*entry)["doubts"].empty(), *c.mayLower) << (*entry)["doubts"].dump();
    }

    // Each mode, then each schema's own inserts; a generator left as a run
    // found it where it is not proven to lag.
    bool first = true;
    // The first --all acts on the values the rows prepared, which is what the after field
    // describes. The later runs start from what the earlier ones and the workloads left, so they
    // show that repeated runs in other modes still leave free keys.
    for (const char* arguments : {"--all", "", "--raise-only --all", "--all"}) {
        SCOPED_TRACE(arguments);
        const qv::test::ProcessResult run = runCli(installation, arguments);
        EXPECT_LE(run.status, 1) << run.out << run.err;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Exact values are compared only in the first round. Once the workloads have run,
            // GEN_SELNEW for example has gone from 2 to 3, and the after field no longer applies.
            if (c.after && first) {
                EXPECT_EQ(valueOf(installation, c.generator), c.after);
            }
            // A duplicate key makes the insert fail and the script throw, which is how a generator
            // left too low shows itself. With GEN_SELNEW lowered to 2, for instance, this insert
            // draws 3, which is free.
            EXPECT_NO_THROW(installation.database.executeScript(c.workload));
        }
        // Left at 0, GEN_LONGO would draw 1 here and collide with a stored key; the first run must
        // have raised it to at least 3.
        EXPECT_NO_THROW(installation.database.executeScript("INSERT INTO LONGO (N) VALUES (2);\n"));
        // Every connection draws the database trigger's number; it never collides.
        EXPECT_GE(std::stoll(valueOf(installation, "GEN_CONEXAO")),
                  std::stoll(installation.database.queryText("SELECT MAX(ID) AS V FROM CONEXOES")));
        first = false;
    }
}

// SQL built as a routine runs may draw any generator from a name it is given:
// nothing is then proven, and no generator is lowered; a literal statement
// doubts only what it names.
TEST(Lowering, SqlBuiltAtRunTimeLeavesEveryGeneratorToBeRaisedOnly)
{
    SampleInstallation installation({}, {}, false);
    // The trigger stores 1 and 2 in PEDIDO and the generator is set to 30. NUMERA then builds an
    // insert from the two names it is given and draws 31 into AVULSO, a table that no readable
    // statement ties to GEN_PEDIDO. The names are passed as data, so the procedure's source does
    // not mention the generator either.
    installation.database.executeScript(
        "CREATE TABLE PEDIDO (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_PEDIDO;\n"
        "CREATE TRIGGER PEDIDO_BI FOR PEDIDO ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(GEN_PEDIDO, 1); END;\n"
        "CREATE TABLE AVULSO (ID INTEGER NOT NULL PRIMARY KEY);\nCREATE GENERATOR GEN_AVULSO_X;\n"
        "CREATE PROCEDURE NUMERA (GERADOR VARCHAR(31), TABELA VARCHAR(31)) AS BEGIN EXECUTE STATEMENT 'INSERT INTO ' "
        "|| :TABELA || ' (ID) VALUES (GEN_ID(' || :GERADOR || ', 1))'; END;\n"
        "INSERT INTO PEDIDO (ID) VALUES (0);\nINSERT INTO PEDIDO (ID) VALUES (0);\nSET GENERATOR GEN_PEDIDO TO 30;\n"
        "EXECUTE PROCEDURE NUMERA ('GEN_PEDIDO', 'AVULSO');\n");
    const qv::test::ProcessResult run = runCli(installation, "--all --json");
    ASSERT_LE(run.status, 1) << run.out << run.err;
    // Judged by PEDIDO alone the generator would come down to 2, and its numbers would in time
    // reach the 31 already stored in AVULSO. Keeping 31 shows that the built SQL blocked the
    // lowering.
    EXPECT_EQ(valueOf(installation, "GEN_PEDIDO"), "31") << "its value went into AVULSO through built SQL";
    const nlohmann::json document = nlohmann::json::parse(run.out);
    const nlohmann::json* entry = entryOf(document, "GEN_PEDIDO");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["mayLower"], false);
    // Exactly one doubt is expected, and the check is fatal because the next lines read the first
    // element of the list.
    ASSERT_EQ((*entry)["doubts"].size(), 1u);
    EXPECT_EQ((*entry)["doubts"][0]["code"], "builds-sql");
    EXPECT_EQ((*entry)["doubts"][0]["objectKind"], "procedure");
    EXPECT_EQ((*entry)["doubts"][0]["object"], "NUMERA");
    // The same procedure once more, after the run: it draws 32, which AVULSO does not hold yet.
    EXPECT_NO_THROW(installation.database.executeScript("EXECUTE PROCEDURE NUMERA ('GEN_PEDIDO', 'AVULSO');\n"));

    // The plain text output must give the same reason as the JSON, naming the procedure. A check
    // is used here so that only the wording is tested.
    const qv::test::ProcessResult lines = runCli(installation, "--check --all");
    EXPECT_NE(lines.out.find("GEN_PEDIDO: só elevado: a procedure NUMERA monta SQL ao rodar (EXECUTE STATEMENT), que "
                             "pode usá-lo\n"),
              std::string::npos)
        << lines.out;
}

namespace {

// How a pattern hands out its keys, and so what a run may do to its generator.
enum class Proof { proven, guess, nothing };

// One way a schema numbers its keys, its names numbered by '#': main table
// PT#_A (whose keys are deleted at random), generator G#.
struct Pattern {
    // The '#' in schema and workload becomes the pattern's position in the shuffled list, not its
    // place in this table, so the same pattern can stand twice in one database without its names
    // clashing.
    const char* what;
    Proof proof;
    const char* schema;
    const char* workload;
    // The bulk allocation turns this off. A run leaves that generator where it is, so if the test
    // moved it back nothing would raise it again, and the next workload would collide through the
    // test's own doing.
    bool movedBack = true;  // whether a run can find it lagging: only a raise may then follow
};

// Each workload has to store new keys on every call. MERGE inserts only when no row matches, so
// its workload takes a fresh K from K# each time. The bulk allocation draws a block: from 0 with Q
// = 2, U becomes 2 and the loop stores 2 - 2 + 1 + 0 = 1 and then 2. In the UPDATE pattern the
// schema first inserts row 0 into PT#_L, so that there is a row to update.
const Pattern patterns[] = {
    {"a guarded trigger", Proof::proven,
     "CREATE TRIGGER PT#_A_BI FOR PT#_A ACTIVE BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = "
     "GEN_ID(G#, 1); END;\n",
     "INSERT INTO PT#_A (N) VALUES (1);\n"},
    {"a procedure's variable", Proof::proven,
     "CREATE PROCEDURE PP# AS DECLARE K INTEGER; BEGIN K = GEN_ID(G#, 1); INSERT INTO PT#_A (ID, N) VALUES (:K, 1); "
     "END;\n",
     "EXECUTE PROCEDURE PP#;\n"},
    {"a key copied into a log", Proof::proven,
     "CREATE TRIGGER PT#_A_BI FOR PT#_A ACTIVE BEFORE INSERT AS BEGIN NEW.ID = COALESCE(NEW.ID, NEXT VALUE FOR G#); "
     "END;\nCREATE TRIGGER PT#_A_AI FOR PT#_A ACTIVE AFTER INSERT AS BEGIN INSERT INTO PT#_L (ID) VALUES (NEW.ID); "
     "END;\n",
     "INSERT INTO PT#_A (N) VALUES (1);\n"},
    {"a package body", Proof::proven,
     "CREATE PACKAGE PK# AS BEGIN PROCEDURE NOVO; END;\nCREATE PACKAGE BODY PK# AS BEGIN PROCEDURE NOVO AS BEGIN "
     "INSERT INTO PT#_A (ID, N) VALUES (NEXT VALUE FOR G#, 1); END END;\n",
     "EXECUTE PROCEDURE PK#.NOVO;\n"},
    {"a value also written by UPDATE", Proof::proven,
     "INSERT INTO PT#_L (ID) VALUES (0);\nCREATE PROCEDURE PP# AS DECLARE K INTEGER; BEGIN SELECT GEN_ID(G#, 1) FROM "
     "RDB$DATABASE INTO :K; INSERT INTO PT#_A (ID, N) VALUES (:K, 1); UPDATE PT#_L SET REF = :K WHERE ID = 0; END;\n",
     "EXECUTE PROCEDURE PP#;\n"},
    {"a draw after a loop, selected into NEW", Proof::proven,
     "CREATE TRIGGER PT#_A_BI FOR PT#_A ACTIVE BEFORE INSERT AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2) DO BEGIN "
     "I = I + 1; END SELECT GEN_ID(G#, 1) FROM RDB$DATABASE INTO NEW.ID; END;\n",
     "INSERT INTO PT#_A (N) VALUES (1);\n"},
    {"MERGE", Proof::proven,
     "CREATE PROCEDURE PP# (K INTEGER) AS BEGIN MERGE INTO PT#_A A USING RDB$DATABASE ON (A.N = :K) WHEN NOT MATCHED "
     "THEN INSERT (ID, N) VALUES (GEN_ID(G#, 1), :K); END;\n",
     "EXECUTE PROCEDURE PP# (GEN_ID(K#, 1));\n"},
    {"a number returned as well as logged", Proof::guess,
     "CREATE PROCEDURE PP# RETURNS (K INTEGER) AS BEGIN K = GEN_ID(G#, 1); INSERT INTO PT#_L (ID) VALUES (:K); "
     "SUSPEND; END;\n",
     "INSERT INTO PT#_A (ID, N) SELECT K, 1 FROM PP#;\n"},
    {"a function that logs and returns", Proof::guess,
     "CREATE FUNCTION PF# RETURNS INTEGER AS DECLARE K INTEGER; BEGIN K = GEN_ID(G#, 1); INSERT INTO PT#_L (ID) "
     "VALUES (:K); RETURN K; END;\n",
     "INSERT INTO PT#_A (ID, N) VALUES (PF#(), 1);\n"},
    {"arithmetic on the draw", Proof::guess,
     "CREATE TRIGGER PT#_A_BI FOR PT#_A ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(G#, 1) + 1000; END;\n",
     "INSERT INTO PT#_A (N) VALUES (1);\n"},
    {"a second trigger changing the key", Proof::guess,
     "CREATE TRIGGER PT#_A_BI FOR PT#_A ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.ID = GEN_ID(G#, 1); END;\n"
     "CREATE TRIGGER PT#_A_BI2 FOR PT#_A ACTIVE BEFORE INSERT POSITION 1 AS BEGIN NEW.ID = NEW.ID + 500; END;\n",
     "INSERT INTO PT#_A (N) VALUES (1);\n"},
    {"a key with a generator only read added", Proof::guess,
     "CREATE TRIGGER PT#_A_BI FOR PT#_A ACTIVE BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(G#, 1) + GEN_ID(K#, 0); END;\n",
     "INSERT INTO PT#_A (N) VALUES (1);\n"},
    {"a bulk allocation by a computed step", Proof::nothing,
     "CREATE PROCEDURE PP# (Q INTEGER) AS DECLARE U INTEGER; DECLARE I INTEGER = 0; BEGIN U = GEN_ID(G#, :Q); WHILE "
     "(I < Q) DO BEGIN INSERT INTO PT#_A (ID, N) VALUES (:U - :Q + 1 + :I, 1); I = I + 1; END END;\n",
     "EXECUTE PROCEDURE PP# (2);\n", false},
};

// Takes its text by value and edits that copy, so the patterns keep their '#'. For index 12,
// "PT#_A" becomes "PT12_A".
std::string numbered(std::string text, std::size_t index)
{
    const std::string number = std::to_string(index);
    // The search resumes behind the digits just written. They contain no '#', so each pass leaves
    // one fewer and the loop ends.
    for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + number.size()))
        text.replace(at, 1, number);
    return text;
}

// For queries that may have nothing to show, such as the largest key of a table whose rows were
// all deleted. An empty text counts as 0, since std::stoll throws when it is given one.
std::int64_t number(SampleInstallation& installation, const std::string& sql)
{
    const std::string text = installation.database.queryText(sql);
    return text.empty() ? 0 : std::stoll(text);
}

}  // namespace

// Random databases built of every pattern, one with SQL built at run time:
// a workload through each pattern's own path, then keys deleted and
// generators moved back and ahead at random, then each mode, then the
// workload again. No key collides, no generator that hands out nothing
// moves, and none is lowered that is not proven. QUELVARN_ORACLE_SEED
// replays a seed.
TEST(Lowering, ASeededWorkloadOfEveryPatternNeverCollidesNorLowersWhatIsUnproven)
{
    // A value that is not a number makes std::stoul throw, and the test fails instead of quietly
    // running with another seed.
    const char* given = std::getenv("QUELVARN_ORACLE_SEED");
    const std::uint32_t seed = given ? static_cast<std::uint32_t>(std::stoul(given)) : std::random_device{}();
    // Stays in scope for the whole test, so each failure prints the seed needed to replay it.
    SCOPED_TRACE("QUELVARN_ORACLE_SEED=" + std::to_string(seed));
    // One engine serves every random choice, including those of both rounds below, so adding,
    // removing or reordering a draw changes what a given seed replays. The standard does not fix
    // how std::shuffle uses the engine, so a seed is only sure to repeat with the same standard
    // library.
    std::mt19937 random(seed);
    for (const bool buildsSql : {false, true}) {
        SCOPED_TRACE(buildsSql ? "with SQL built at run time" : "without SQL built at run time");
        SampleInstallation installation({}, {}, false);
        // Each pattern once or twice, in a random order.
        std::vector<std::size_t> chosen;
        // Every pattern is chosen at least once, so no seed can leave one untested; the second
        // copy shows that two generators used the same way are kept apart.
        for (std::size_t p = 0; p < std::size(patterns); ++p)
            for (int copies = 1 + static_cast<int>(random() % 2); copies > 0; --copies) chosen.push_back(p);
        std::shuffle(chosen.begin(), chosen.end(), random);
        // The tables and generators come before the pattern's own schema in the script, because
        // its triggers and procedures refer to them. From here on the position i stands for the
        // pattern's names everywhere.
        for (std::size_t i = 0; i < chosen.size(); ++i)
            installation.database.executeScript(
                numbered("CREATE TABLE PT#_A (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER);\n"
                         "CREATE TABLE PT#_L (ID INTEGER NOT NULL PRIMARY KEY, REF INTEGER);\nCREATE GENERATOR G#;\n"
                         "CREATE GENERATOR K#;\n" +
                             std::string(patterns[chosen[i]].schema),
                         i));
        // The procedure is never called, and its statement would delete nothing. Its presence is
        // enough: SQL built from a name could draw any generator, so in this round the proven
        // patterns too may only be raised.
        if (buildsSql)
            installation.database.executeScript(
                "CREATE PROCEDURE DINAMICA (T VARCHAR(31)) AS BEGIN EXECUTE STATEMENT 'DELETE FROM ' || :T || ' WHERE "
                "1 = 0'; END;\n");
        // The rounds are the outer loop, so the patterns take turns instead of each finishing
        // alone. A collision is recorded without stopping, which lets one run show every pattern
        // that fails.
        const auto workload = [&](int times) {
            for (int round = 0; round < times; ++round)
                for (std::size_t i = 0; i < chosen.size(); ++i) {
                    SCOPED_TRACE(numbered(patterns[chosen[i]].what + std::string(" #"), i));
                    EXPECT_NO_THROW(installation.database.executeScript(numbered(patterns[chosen[i]].workload, i)))
                        << "a key collided";
                }
        };
        // Gives every main table some keys before the first deletion; without them there would be
        // nothing for a generator to lag behind.
        workload(3);
        for (const char* mode : {"--all", "--raise-only --all", "--all", ""}) {
            SCOPED_TRACE(mode);
            // What each generator holds just before the run, the mark against which a forbidden
            // lowering is measured.
            std::vector<std::int64_t> before(chosen.size());
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                const std::string table = numbered("PT#_A", i), generator = numbered("G#", i);
                // Deletes the keys divisible by 2, 3 or 4 from the main table only. With 1 to 4
                // stored and 4 as the divisor, the table's largest becomes 3 while a log still
                // holds 4, so a generator judged by the main table alone would come down too far.
                installation.database.executeScript("DELETE FROM " + table + " WHERE MOD(ID, " +
                                                    std::to_string(2 + random() % 3) + ") = 0;\n");
                const std::int64_t largest = number(installation, "SELECT MAX(ID) AS V FROM " + table);
                const std::int64_t value = std::stoll(valueOf(installation, generator));
                // For a pattern that must not be moved back the second half is not evaluated, so
                // it takes one number fewer from the engine.
                const bool back = patterns[chosen[i]].movedBack && random() % 2 == 0;
                // Moving back picks a value from 0 to the largest key; as an empty table counts as
                // 0, the divisor is at least 1. Otherwise the generator goes 0 to 49 ahead. Where
                // the trigger adds 1000, three draws give keys up to 1003 with the generator at 3,
                // so even the first choice can carry it forward.
                const std::int64_t moved =
                    back ? static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(largest + 1))
                         : value + static_cast<std::int64_t>(random() % 50);
                installation.database.executeScript("SET GENERATOR " + generator + " TO " + std::to_string(moved) +
                                                    ";\n");
                before[i] = moved;
            }
            std::vector<std::int64_t> drawnK(chosen.size());
            // Read again before each run because the MERGE workload draws from K# itself; a value
            // kept from an earlier round would no longer match.
            for (std::size_t i = 0; i < chosen.size(); ++i)
                drawnK[i] = std::stoll(valueOf(installation, numbered("K#", i)));
            const qv::test::ProcessResult run = runCli(installation, mode);
            EXPECT_LE(run.status, 1) << run.out << run.err;
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                const Pattern& pattern = patterns[chosen[i]];
                SCOPED_TRACE(numbered(pattern.what + std::string(" #"), i));
                const std::int64_t after = std::stoll(valueOf(installation, numbered("G#", i)));
                // The strictest rule comes first, and it holds in every mode. A proven pattern
                // under --all, with no built SQL, meets neither branch: it may go down as well as
                // up, and only the workload that follows judges the result.
                if (pattern.proof == Proof::nothing) {
                    EXPECT_EQ(after, before[i]) << "it hands out nothing a column can judge";
                } else if (pattern.proof == Proof::guess || buildsSql || std::string(mode).empty() ||
                           std::string(mode).find("--raise-only") != std::string::npos) {
                    EXPECT_GE(after, before[i]) << "lowered without proof";
                }
                // K# is only read (added to a key) or drawn by the test itself: never moved by a run.
                EXPECT_EQ(std::stoll(valueOf(installation, numbered("K#", i))), drawnK[i]);
            }
            // A plain run changes the list's generators alone: the others may still lag.
            if (std::string(mode).empty()) continue;
            // Two rounds, because one can slip through a gap: with keys 1 and 3 stored and the
            // generator wrongly at 1, the first insert gets 2 and only the second collides, on 3.
            workload(2);
        }
    }
}
