// Times the window's full run on an installation: the real window, its
// pauses and event handling, with every dialog dismissed as soon as it shows.
// Usage: WindowRunBench PATH/USUALG.ini   (prints seconds)

#include "app/TForm1.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: WindowRunBench PATH/USUALG.ini\n");
        return 64;
    }
    QApplication application(argc, argv);
    const std::filesystem::path settings = argv[1];
    qv::app::TForm1 form;
    form.FormCreate(qv::settings::InstallFiles::forSettingsFile(settings));
    form.show();

    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    dismiss.start(1);

    const auto start = std::chrono::steady_clock::now();
    form.btnAtualizarClick();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", elapsed.count());
    return 0;
}
