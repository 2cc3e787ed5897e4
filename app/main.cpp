#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/start_options.h"
#include "common/program_start.h"
#include "common/strings.h"

int main(int argc, char** argv) {
    // Help and version need no window, and without a display Qt would abort
    // instead of saying why: both are settled before Qt starts.
    const std::vector<std::string> arguments = pelloran::ProgramArguments(argc, argv);
    const pelloran::StartOptions options = pelloran::ParseStartOptions(arguments);
    if (options.help) {
        std::fputs(pelloran::WindowUsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("pelloran %s\n", PELLORAN_VERSION);
        return 0;
    }
    if (!pelloran::HasDisplay(arguments)) {
        const std::string line =
            pelloran::Text(pelloran::msg::NoDisplay, pelloran::LanguageFromEnvironment());
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }

    if (const auto platform = pelloran::DefaultQtPlatform(arguments, pelloran::PlatformInEnvironment())) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    }
    QApplication application(argc, argv);
    pelloran::Form1 form;
    return application.exec();
}
