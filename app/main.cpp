#include "ui/FormMain.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
#ifdef SIGXFSZ
    // A file-size limit makes a save fail (and say so) instead of ending the
    // program with the user's unsaved chain.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));

    // The main window is the start-up window; unloading it ends the program.
    FormMain window;
    window.Form_Load();
    return app.exec();
}
