#include "support/Files.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"

#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

using qv::settings::ProfileFile;
using qv::test::TempDir;
using qv::test::writeFile;

namespace {

std::string utf16le(const std::u16string& text, bool withBom)
{
    std::string bytes = withBom ? "\xFF\xFE" : "";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string utf16be(const std::u16string& text)
{
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string expectedDir;    // DIR of BASE, default "ERRO"
    std::string expectedLocal;  // LOCAL of BASE, default empty
};

}  // namespace

TEST(ProfileFile, ReadsDirAndLocalTheWayWindowsDoes)
{
    const std::string longValue(3000, 'x');
    const Case cases[] = {
        {"plain CRLF", "[BASE]\r\nDIR=C:\\Dados\\\r\nLOCAL=srv01\r\n", "C:\\Dados\\", "srv01"},
        {"LF only", "[BASE]\nDIR=/srv/dados/\nLOCAL=10.0.0.5\n", "/srv/dados/", "10.0.0.5"},
        {"lone CR", "[BASE]\rDIR=/a/\rLOCAL=b\r", "/a/", "b"},
        {"lower-case section and keys", "[base]\r\ndir=C:\\X\\\r\nlocal=host\r\n", "C:\\X\\", "host"},
        {"blanks around names and values", "  [ BASE ]  \r\n  DIR \t=\t C:\\Y\\  \r\nLOCAL =  h  \r\n", "C:\\Y\\", "h"},
        {"value after the first equals sign", "[BASE]\r\nDIR=a=b=c\r\n", "a=b=c", ""},
        {"LOCAL with nothing after =", "[BASE]\r\nDIR=d\r\nLOCAL=\r\n", "d", ""},
        {"LOCAL missing", "[BASE]\r\nDIR=d\r\n", "d", ""},
        {"DIR missing", "[BASE]\r\nLOCAL=h\r\n", "ERRO", "h"},
        {"keys of another section", "[OTHER]\r\nDIR=no\r\nLOCAL=no\r\n[BASE]\r\nDIR=yes\r\n", "yes", ""},
        {"key outside any section", "DIR=no\r\n[BASE]\r\nLOCAL=h\r\n", "ERRO", "h"},
        {"first of duplicate keys", "[BASE]\r\nDIR=first\r\nDIR=second\r\n", "first", ""},
        {"comment line", "[BASE]\r\n;DIR=commented\r\nDIR=real\r\n", "real", ""},
        {"quoted value", "[BASE]\r\nDIR=\"C:\\Program Files\\D\\\"\r\n", "C:\\Program Files\\D\\", ""},
        {"no final line end", "[BASE]\r\nDIR=end", "end", ""},
        {"empty file", "", "ERRO", ""},
        {"Windows-1252 accents", "[BASE]\r\nDIR=C:\\Usu\xE1rios\\Jo\xE3o\\\r\n", "C:\\Usu\xC3\xA1rios\\Jo\xC3\xA3o\\",
         ""},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[BASE]\r\nDIR=C:\\S\xC3\xA3o\\\r\n", "C:\\S\xC3\xA3o\\", ""},
        {"UTF-8 without BOM", "[BASE]\nDIR=/s\xC3\xA3o/\n", "/s\xC3\xA3o/", ""},
        {"UTF-16LE with BOM", utf16le(u"[BASE]\r\nDIR=C:\\S\u00E3o\\\r\nLOCAL=srv\r\n", true), "C:\\S\xC3\xA3o\\",
         "srv"},
        {"UTF-16BE with BOM", utf16be(u"[BASE]\r\nLOCAL=srv\r\n"), "ERRO", "srv"},
        {"value cut at 2047 characters", "[BASE]\r\nDIR=" + longValue + "\r\n", std::string(2047, 'x'), ""},
        {"binary bytes", std::string("\x00\x01\xFF[BASE]\x00\r\n\x7F\x80=\x00\r\n", 15), "ERRO", ""},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "USUALG.ini", c.bytes);
        const ProfileFile ini(dir / "USUALG.ini");
        EXPECT_EQ(ini.readString("BASE", "DIR", "ERRO"), c.expectedDir);
        EXPECT_EQ(ini.readString("BASE", "LOCAL", ""), c.expectedLocal);
    }
}

TEST(ProfileFile, MissingOrUnreadableFileGivesTheDefaults)
{
    const TempDir dir;
    EXPECT_EQ(ProfileFile(dir / "absent.ini").readString("BASE", "DIR", "ERRO"), "ERRO");
    // A folder where the file should be cannot be read as one.
    std::filesystem::create_directory(dir / "USUALG.ini");
    EXPECT_EQ(ProfileFile(dir / "USUALG.ini").readString("BASE", "DIR", "ERRO"), "ERRO");
}

TEST(ProfileFile, CutsACharacterCountNotAByteCount)
{
    const TempDir dir;
    std::string accented;
    for (int i = 0; i < 2100; ++i) accented += "\xC3\xA3";  // ã
    writeFile(dir / "a.ini", "[BASE]\nDIR=" + accented + "\n");
    const std::string value = ProfileFile(dir / "a.ini").readString("BASE", "DIR", "");
    EXPECT_EQ(value.size(), 2047u * 2);
}

TEST(ProfileFile, HugeFileIsReadOnlyUpToItsCap)
{
    const TempDir dir;
    std::string bytes = "[BASE]\r\nLOCAL=" + std::string(64 * 1024 * 1024, 'y') + "\r\nDIR=past the cap\r\n";
    writeFile(dir / "huge.ini", bytes);
    bytes.clear();
    const ProfileFile ini(dir / "huge.ini");
    EXPECT_EQ(ini.readString("BASE", "LOCAL", "").size(), 2047u);
    EXPECT_EQ(ini.readString("BASE", "DIR", "ERRO"), "ERRO");
}

#ifndef _WIN32
TEST(PasswordFile, ASharedFileIsRootsAndReadableByOneOfOurGroupsAlone)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to root and another group needs root";
    namespace fs = std::filesystem;
    const TempDir folder;
    const fs::path file = folder / "quelvarn.conf";
    constexpr uid_t root = 0;
    constexpr uid_t nobody = 65534;
    const gid_t ours = getegid();
    constexpr gid_t nogroup = 65534;
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        fs::perms mode;
        bool accepted;
    } const cases[] = {
        {"root's, 0640, our group", root, ours, fs::perms(0640), true},
        {"root's, 0600", root, ours, fs::perms(0600), true},
        {"root's, 0640, a group we are not in", root, nogroup, fs::perms(0640), false},
        {"another user's, 0640, our group", nobody, ours, fs::perms(0640), false},
        {"root's, 0660, our group", root, ours, fs::perms(0660), false},
        {"root's, 0644", root, ours, fs::perms(0644), false},
        {"root's, 0650, our group", root, ours, fs::perms(0650), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, "[Quelvarn]\r\nDatabasePassword=partilhada\r\n");
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        fs::permissions(file, c.mode);
        if (c.accepted) {
            EXPECT_EQ(qv::settings::readProgramSettings(file).databasePassword, "partilhada");
        } else {
            EXPECT_THROW(qv::settings::readProgramSettings(file), qv::settings::PasswordFileRefused);
        }
    }
}
#endif
