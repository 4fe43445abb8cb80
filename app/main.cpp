#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QApplication::setApplicationName(QStringLiteral("Velmorant"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmorant"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
