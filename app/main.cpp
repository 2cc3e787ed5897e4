#include <QApplication>

#include "app/Form1.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    pelloran::Form1 form;
    return application.exec();
}
