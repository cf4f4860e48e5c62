#include "ui/FormMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));

    // The main window is the start-up window; unloading it ends the program.
    FormMain window;
    window.Form_Load();
    return app.exec();
}
