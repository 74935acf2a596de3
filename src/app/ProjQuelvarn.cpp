#include "app/TForm1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    qv::app::TForm1 Form1;
    Form1.FormCreate(qv::resync::InstallFiles::besideExecutable());
    Form1.show();
    return application.exec();
}
