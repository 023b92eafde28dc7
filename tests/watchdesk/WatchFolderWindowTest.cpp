// The watched folder in the workstation: started from the saved choice,
// importing on its worker thread while the window stays responsive, counted
// in the status bar, and changed through 系统管理 → 监视文件夹....

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <filesystem>

#include "desk/FrmMain2.h"
#include "desk/frmWatchFolder.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/IniFile.h"
#include "support/ScriptedHost.h"
#include "support/TaggedTiff.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire::test;

namespace {

// Lists the .tif files directly inside one batch folder. The error_code overload turns a missing
// folder into an empty list instead of throwing, so the size assertion below reports the problem.
std::vector<fs::path> Documents(const fs::path& batch) {
    std::vector<fs::path> docs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(batch, ec))
        if (e.path().extension() == ".tif") docs.push_back(e.path());
    return docs;
}

TEST(WatchFolderWindow, ImportsFromTheSavedChoiceAndCountsInTheStatusBar) {
    TempHome home;
    ScriptedHost host;
    const fs::path in = home / "in";
    fs::create_directories(in);
    const std::string ini = quire::DataIniPath();
    // All three WatchFolder keys are written before FrmMain2 is built, so the window starts
    // watching from the saved choice. A failed write stops the test.
    for (auto [key, value] : {std::pair<const char*, std::string>{"Enabled", "True"},
                              {"Folder", in.string()},
                              {"Batch", "收件"}})
        ASSERT_TRUE(quire::WriteIniValue(ini, "WatchFolder", key, value));
    FrmMain2 window;
    auto* count = window.findChild<QLabel*>("lblWatchCount");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisibleTo(&window));
    EXPECT_EQ(count->text(), "已导入: 0");

    // The page is written outside the watched folder and then copied in. Its single tag 5 lets the
    // imported document be identified afterwards.
    WriteTaggedTiff(home / "scan.tif", {5});
    fs::copy_file(home / "scan.tif", in / "scan.tif");
    // qWaitFor keeps the event loop running for up to 15 s until the label reads one import. On
    // timeout the streamed text shows the count that was reached.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count->text() == "已导入: 1"; }, 15000))
        << count->text().toStdString();
    const auto docs = Documents(home / "Batchs" / "收件");
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(ReadTags(docs[0]), std::vector<int>{5});

    // Switched off in the dialog: the count goes, nothing more is taken.
    auto* item = window.findChild<QAction*>("mnuWatchFolder");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "监视文件夹...");
    item->trigger();
    auto* dialog = window.findChild<frmWatchFolder*>("frmWatchFolder");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->chkWatchEnabled->isChecked());
    EXPECT_EQ(dialog->txtWatchFolder->text().toStdString(), in.string());
    dialog->chkWatchEnabled->setChecked(false);
    dialog->cmdOK->click();
    EXPECT_FALSE(count->isVisibleTo(&window));
    // This file is copied in after watching is switched off. After a 1.5 s wait it must still be
    // in the folder, and the dialog must have saved Enabled as False.
    fs::copy_file(home / "scan.tif", in / "later.tif");
    QTest::qWait(1500);
    EXPECT_TRUE(fs::exists(in / "later.tif"));
    EXPECT_EQ(quire::IniFile(ini).Get("WatchFolder", "Enabled").value_or(""), "False");
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is chosen only when no platform is already set, so the test runs without a
    // display. QApplication must exist before any widget is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
