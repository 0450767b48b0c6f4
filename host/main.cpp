// The Meridova program: creates the main window, starts the application module and shows its root.
#include "main.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Meridova"));
  QApplication::setOrganizationName(QStringLiteral("Meridova"));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Meridova"));
  window.resize(1280, 800);

  initialize().then(&window, [&window] {
    window.setCentralWidget(buildRootWidget(&window));
    window.show();
  });
  return application.exec();
}
