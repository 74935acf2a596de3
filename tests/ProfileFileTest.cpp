/*
 * Checks how ProfileFile reads strings from an ini file and when readProgramSettings refuses a
 * file that holds a password. The ini tests write bytes into a TempDir, build a ProfileFile on
 * that path and compare readString's answer for a section, key and default; the default "ERRO"
 * shows when nothing was found. The password test changes the owner, group and mode of one file
 * between reads, so it is built for systems other than Windows and skipped unless run as root.
 */
#include "support/Files.h"
#include "support/ProfileCases.h"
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

TEST(ProfileFile, ReadsDirAndLocalTheWayWindowsDoes)
{
    const TempDir dir;
    for (const qv::test::ProfileCase& c : qv::test::profileCases()) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same file, so the reader is built anew after the write.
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
    // The value has 2100 characters of two bytes; cut at 2047 characters it keeps 4094 bytes. A
    // cut at 2047 bytes would split the last one.
    EXPECT_EQ(value.size(), 2047u * 2);
}

TEST(ProfileFile, HugeFileIsReadOnlyUpToItsCap)
{
    const TempDir dir;
    // LOCAL alone fills 64 MiB, so DIR starts beyond what is read and its default comes back.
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
    // Each refused row differs from the first, accepted one in a single respect: group, owner, or
    // one mode bit more.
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
        // Owner and mode are set again in each round, or the previous row's would carry over.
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
