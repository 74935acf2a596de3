#include "FirebirdTestSupport.h"
#include "resync/ResyncSession.h"

#include <gtest/gtest.h>

using qv::resync::DialogType;
using qv::resync::InstallFiles;
using qv::resync::Label;
using qv::test::Recorder;
using qv::test::TempDir;

TEST(Startup, MissingSettingsFileIsReportedAndNoConnectionIsTried)
{
    // A folder of that name is no settings file either.
    for (const bool folderOfThatName : {false, true}) {
        SCOPED_TRACE(folderOfThatName ? "a folder named USUALG.ini" : "no USUALG.ini");
        const TempDir installation;
        if (folderOfThatName) std::filesystem::create_directory(installation / "USUALG.ini");
        qv::test::WindowUnderTest form;
        Recorder& window = form.window;
        form.FormCreate(InstallFiles::forSettingsFile(installation / "USUALG.ini"));

        const std::string text = "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.";
        ASSERT_EQ(window.events.size(), 3u);
        EXPECT_EQ(window.events[0], "error " + text);
        EXPECT_EQ(window.events[1], "button disabled");
        EXPECT_EQ(window.captions[Label::Label1], text);
        EXPECT_FALSE(form.session.connection().connected());
        EXPECT_TRUE(form.session.folder().empty());
        EXPECT_TRUE(form.session.server().empty());
    }
}

TEST(Startup, SettingsFileGivesFolderAndServer)
{
    const TempDir installation;
    qv::test::writeSettings(installation / "USUALG.ini", (installation.path().string() + "/nada/").c_str(), "");
    qv::test::WindowUnderTest form;
    Recorder& window = form.window;
    form.FormCreate(InstallFiles::forSettingsFile(installation / "USUALG.ini"));
    EXPECT_EQ(form.session.folder(), installation.path().string() + "/nada/");
    EXPECT_EQ(form.session.server(), "");
    // The database is not there: the failure comes from the connection, not the settings.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(window.dialogs.empty());
}
