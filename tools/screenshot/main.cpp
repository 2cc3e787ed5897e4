// Draws the main window, started in the working folder, with a picture
// exported, into the PNG file named by the one argument. Run it in the
// offscreen platform to get the same picture on any machine.

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>

#include "app/Form1.h"

int main(int argc, char** argv) {
    // The picture is the window's inside at its full outer width, as on a
    // desktop whose window manager draws no side borders: the offscreen
    // platform is told to draw no frame.
    // The file is made in the working folder and named without its folder:
    // the platform's arguments are split at colons, so a name such as C:\... would be cut.
    QTemporaryFile platformConfig(".pelloran-screenshot-XXXXXX.json");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && platformConfig.open()) {
        // The platform's own screen otherwise: 800 × 600 at 96 dpi.
        platformConfig.write(R"({"windowFrameMargins": false, "screens": [{"name": "OffscreenScreen", )"
                             R"("x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96}]})");
        platformConfig.close();
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" + QFileInfo(platformConfig.fileName()).fileName().toUtf8());
    }
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelloran-screenshot OUTPUT.png\n");
        return 2;
    }
    // A settings folder of its own, so the default theme shows whatever the
    // program's folder holds.
    QTemporaryDir settings;
    pelloran::Form1::Surroundings surroundings;
    surroundings.language = pelloran::Language::English;
    surroundings.arguments = QStringList();
    surroundings.programFolder = settings.path();
    // The pointer away from the window, so that it lights up no button.
    QCursor::setPos(799, 599);
    pelloran::Form1 form(surroundings);
    if (!form.Started()) return 1;

    form.findChild<QLineEdit*>("txtImage")->setText("25");
    form.findChild<QPushButton*>("cmdExport")->click();
    QApplication::processEvents();

    // From Qt's own list: on Windows argv holds names in the ANSI code page.
    const QString output = QCoreApplication::arguments().at(1);
    if (!form.grab().save(output, "PNG")) {
        std::fprintf(stderr, "pelloran-screenshot: cannot write %s\n", output.toUtf8().constData());
        return 1;
    }
    return 0;
}
