#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarlen"));
    QCoreApplication::setApplicationName(QStringLiteral("Quarlen Search"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quarlen Search v1.00"));
    window.resize(1280, 737);
    window.show();
    return app.exec();
}
