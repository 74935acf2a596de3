/*
 * Lays out an installation in a temporary folder: a database, the settings file and, when a
 * password is given, the password file. Schema runs before rows, since the inserts and generator
 * settings need the objects to exist. The settings then name the same folder and server the
 * database was created with.
 */
#include "support/Installation.h"

namespace qv::test {
namespace fs = std::filesystem;

void writePasswordFile(const fs::path& file, const std::string& password, const std::string& moreLines, fs::perms mode)
{
    writeFile(file, "[Quelvarn]\r\nDatabasePassword=" + password + "\r\n" + moreLines);
    fs::permissions(file, mode);
}

std::string sampleSchema()
{
    return fileBytes(QUELVARN_SAMPLE_SCHEMA);
}

namespace {

const char* sampleRows = R"(
INSERT INTO CTE_CAB (ID) VALUES (7);
INSERT INTO CTE_CAB (ID) VALUES (12);
INSERT INTO DAVS (ID, NUMERO) VALUES (3, 900);
INSERT INTO DAVS (ID, NUMERO) VALUES (4, 901);
INSERT INTO CAIXA (ID) VALUES (517);
INSERT INTO CAIXA (ID) VALUES (5000000000);
INSERT INTO SERSERVICOS (CODIGO) VALUES (33);
INSERT INTO TIPO_61 (ID) VALUES (2);
SET GENERATOR GEN_CAIXA_ID TO 4;
SET GENERATOR TIPO_61_ID TO 9999;
SET GENERATOR GEN_VENDAS_ID TO 50;
)";

}  // namespace

// Members are built in declaration order, so folder exists before database takes its path, and it
// outlives database on destruction.
SampleInstallation::SampleInstallation(std::string server, std::string password, bool withSchema)
    : database(folder / "DATAGES.FDB", server, password)
{
    if (withSchema) {
        database.executeScript(sampleSchema());
        database.executeScript(sampleRows);
    }
    // DIR ends in a slash; an empty server still gives a bare "LOCAL=" line, because c_str() is
    // never null.
    writeSettings(folder / "USUALG.ini", (folder.path().string() + "/").c_str(), server.c_str());
    if (!password.empty()) writePasswordFile(folder / "quelvarn.conf", password);
}

void writeSettings(const fs::path& file, const char* dir, const char* local)
{
    std::string text = "[BASE]\r\n";
    if (dir) text += std::string("DIR=") + dir + "\r\n";
    if (local) text += std::string("LOCAL=") + local + "\r\n";
    writeFile(file, text);
}

}  // namespace qv::test
