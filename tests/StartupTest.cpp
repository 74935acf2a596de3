/*
 * Starts the form on settings files that are missing or lead nowhere, and checks what the window
 * shows and what the session holds. start() reads the settings before it connects, so a missing
 * file leaves the location empty and the connection closed, while a readable one fills the
 * location even though connecting then fails.
 */
#include "support/Installation.h"
#include "support/WindowRecorder.h"

#include <gtest/gtest.h>

using qv::settings::InstallFiles;
using qv::test::Recorder;
using qv::test::TempDir;
using qv::window::Label;

TEST(Startup, MissingSettingsFileIsReportedAndNoConnectionIsTried)
{
    // A folder of that name is no settings file either.
    for (const bool folderOfThatName : {false, true}) {
        SCOPED_TRACE(folderOfThatName ? "a folder named USUALG.ini" : "no USUALG.ini");
        const TempDir installation;
        if (folderOfThatName) std::filesystem::create_directory(installation / "USUALG.ini");
        qv::test::RecordedWindow form;
        Recorder& window = form.window;
        form.logic.start(InstallFiles::forSettingsFile(installation / "USUALG.ini"));

        const std::string text = "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.";
        // Fatal, so that the indexes below exist. The text appears twice, as a dialog and as the
        // caption left in the window.
        ASSERT_EQ(window.events.size(), 3u);
        EXPECT_EQ(window.events[0], "error " + text);
        EXPECT_EQ(window.events[1], "button disabled");
        EXPECT_EQ(window.captions[Label::Label1], text);
        EXPECT_FALSE(form.logic.session().connection().connected());
        EXPECT_TRUE(form.logic.session().location().folder.empty());
        EXPECT_TRUE(form.logic.session().location().server.empty());
    }
}

TEST(Startup, SettingsFileGivesFolderAndServer)
{
    const TempDir installation;
    // The folder nada is not created here, so connecting must fail after the settings have been
    // read.
    qv::test::writeSettings(installation / "USUALG.ini", (installation.path().string() + "/nada/").c_str(), "");
    qv::test::RecordedWindow form;
    Recorder& window = form.window;
    form.logic.start(InstallFiles::forSettingsFile(installation / "USUALG.ini"));
    EXPECT_EQ(form.logic.session().location().folder, installation.path().string() + "/nada/");
    EXPECT_EQ(form.logic.session().location().server, "");
    // The database is not there: the failure comes from the connection, not the settings.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_TRUE(window.dialogs.empty());
}
