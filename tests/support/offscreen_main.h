#pragma once
// The main of a test program that shows windows: the offscreen platform
// unless the caller chose one, and one application for every test.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

namespace pelloran::testing {

inline int RunWindowTests(int argc, char** argv) {
    // Test discovery runs this too, without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every size rule that it has no window
    // manager to pass the limits to; that is no news here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains("propagateSizeHints")) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace pelloran::testing
