// The start-up benchmark's baselines: a bare main window and nothing else, or with "--bars" one
// menu, one tool button, a status message and a label, the least a window with text costs (the
// font database, the style's tool bar artwork). Either opens maximised, as velmorant does on the
// benchmark's settings, so that the three first frames fill the same area.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--bars") == 0) {
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Open"));
        window.addToolBar(QStringLiteral("Toolbar"))->addAction(QStringLiteral("New"));
        window.statusBar()->showMessage(QStringLiteral("Ready"));
        window.setCentralWidget(new QLabel(QStringLiteral("Trunk Definitions")));
    }
    window.showMaximized();
    return QApplication::exec();
}
