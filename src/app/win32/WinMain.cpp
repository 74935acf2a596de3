/*
 * Starts the program on Windows: it builds the form, loads its settings, shows it and returns the
 * status of its message loop, or 2 after an exception.
 */
#include "app/win32/TForm1.h"
#include "db/ClientLibrary.h"
#include "db/win32/WideText.h"
#include "settings/InstallPaths.h"
#include "words/FailureWords.h"

#include <exception>
#include <string>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Declared outside the try block, so it outlives the form.
    const qv::db::ClientLibrary clientLibrary;
    try {
        qv::app::TForm1 Form1(instance);
        Form1.FormCreate(qv::settings::InstallFiles::besideExecutable());
        Form1.Show();
        return Form1.exec();
    } catch (const std::exception& failure) {
        // A window program has no terminal to say it on.
        const std::wstring text = qv::db::wideFromUtf8("quelvarn: falha inesperada: " +
                                                       qv::words::failureText(qv::resync::failureOf(failure)));
        // The form is already destroyed by unwinding, so the box has no owner.
        MessageBoxW(nullptr, text.c_str(), L"Quelvarn", MB_OK | MB_ICONERROR);
        return 2;
    }
}
