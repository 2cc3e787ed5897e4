// Draws the main window, started in the working folder, with a picture
// exported, into the PNG file named by the first argument, and the species
// window of that picture into the one named by the second, if given. Run it
// in the offscreen platform to get the same pictures on any machine.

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
#include "app/frmSpecies.h"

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
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: pelloran-screenshot OUTPUT.png [SPECIES.png]\n");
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

    constexpr int kPicture = 25;
    form.findChild<QLineEdit*>("txtImage")->setText(QString::number(kPicture));
    form.findChild<QPushButton*>("cmdExport")->click();
    QApplication::processEvents();

    // From Qt's own list: on Windows argv holds names in the ANSI code page.
    const QStringList outputs = QCoreApplication::arguments().mid(1);
    const auto save = [](QWidget& window, const QString& output) {
        if (window.grab().save(output, "PNG")) return true;
        std::fprintf(stderr, "pelloran-screenshot: cannot write %s\n", output.toUtf8().constData());
        return false;
    };
    if (!save(form, outputs.at(0))) return 1;
    if (outputs.size() < 2) return 0;

    // The species window as the Species... button opens it, shown rather
    // than run, so that it can be drawn.
    pelloran::frmSpecies species(form.Operations(), form.Port(), surroundings.language.value(), kPicture, {}, &form);
    species.show();
    QApplication::processEvents();
    return save(species, outputs.at(1)) ? 0 : 1;
}
