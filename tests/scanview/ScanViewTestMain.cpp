// Widget tests need one QApplication for the whole run; the scans use the
// SANE test device shipped in the program folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Run headless unless told otherwise, for test discovery too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
