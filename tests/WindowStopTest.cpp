// Alone in its program: a stop signal, once it has arrived, stays for the
// rest of the process.
#include "support/Installation.h"
#include "support/WindowRecorder.h"
#include "resync/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>

using qv::window::Label;

TEST(WindowStop, AfterAStopSignalNoDialogIsShown)
{
    qv::resync::installStopSignals({SIGTERM});
    qv::test::SampleInstallation installation;
    installation.database.executeScript("DROP TABLE ANOTACOES;\n");
    qv::test::RecordedWindow form;
    form.logic.start(installation.files());
    ASSERT_TRUE(form.window.messages.empty()) << form.window.messages.front();

    // The signal arrives while the entry that fails is in progress.
    form.window.onEvent = [](const std::string& event) {
        if (event == "caption 1 Atualizando GEN_ANOTACOES_ID") std::raise(SIGTERM);
    };
    form.logic.run();
    EXPECT_TRUE(form.window.dialogs.empty()) << form.window.dialogs.front().text;
    EXPECT_EQ(form.window.position, 6) << "the run stops after the entry in progress";
    EXPECT_TRUE(form.window.buttonEnabled);

    const qv::test::TempDir elsewhere;
    qv::test::RecordedWindow missing;
    missing.logic.start(qv::settings::InstallFiles::forSettingsFile(elsewhere / "USUALG.ini"));
    EXPECT_TRUE(missing.window.dialogs.empty());
    EXPECT_FALSE(missing.window.buttonEnabled);
    EXPECT_EQ(missing.window.captions[Label::Label1],
              "USUALG.ini não localizado! Abra o aplicativo na pasta do sistema.");
}
