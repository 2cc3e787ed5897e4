// Starts the window in the working folder and ends the process the moment
// the window is shown: the start-up that the window benchmark times.

#include <QApplication>
#include <QTimer>
#include <unistd.h>

#include "app/Form1.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pelloran::Form1::Surroundings surroundings;
    surroundings.arguments = QStringList();
    pelloran::Form1 form(surroundings);
    if (!form.Started()) return 1;
    // Shown, and its first paint done once the events waiting are handled.
    QTimer::singleShot(0, [] { ::_exit(0); });
    return application.exec();
}
