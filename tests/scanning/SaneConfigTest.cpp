// The SANE configuration a process scans with: the system's backends, and
// the shipped test device beside them unless data.ini hides it.

#include "scan/scanning/SaneConfig.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <memory>

#include "barcode/LibraryFolder.h"
#include "scan/scanning/ProfileScan.h"
#include "scan/scanning/SelectScannerDialog.h"
#include "support/RunQuire.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace quire;
using namespace quire::test;

namespace {

// A "system" configuration folder offering the pnm backend (two devices).
void WritePnmSystem(const fs::path& folder) {
    fs::create_directories(folder);
    WriteFile(folder / "dll.conf", "# the system's backends\npnm\n");
}

// Runs `body` with the variable set to `value`, as a child process of this
// test sees it, and puts the old value back.
template <class Body>
void WithEnvironment(const char* variable, const std::string& value, Body body) {
    const char* old = getenv(variable);
    const std::string kept = old ? old : "";
    setenv(variable, value.c_str(), 1);
    body();
    if (old)
        setenv(variable, kept.c_str(), 1);
    else
        unsetenv(variable);
}

std::vector<std::string> DeviceNames(const QuireResult& r) {
    std::vector<std::string> names;
    for (const auto& line : r.Lines()) names.push_back(line.substr(0, line.find('\t')));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaneConfigSearchPath, FollowsSanesOwnRules) {
    using Path = std::vector<fs::path>;
    EXPECT_EQ(SaneConfigSearchPath(nullptr), (Path{".", "/etc/sane.d"}));
    EXPECT_EQ(SaneConfigSearchPath(""), (Path{".", "/etc/sane.d"}));
    EXPECT_EQ(SaneConfigSearchPath("/a:/b"), (Path{"/a", "/b"}));
    EXPECT_EQ(SaneConfigSearchPath("/a:"), (Path{"/a", ".", "/etc/sane.d"}));
    EXPECT_EQ(SaneConfigSearchPath("/a::/b"), (Path{"/a", "/b"}));
}

TEST(SystemSaneBackends, TakesTheFirstListAndTheFirstFolderOfEntriesEachOnce) {
    TempDir dirs;
    WriteFile(dirs / "a/dll.conf", "# comment\n  epson2  \npnm # trailing\n\n");
    fs::create_directories(dirs / "b/dll.d");
    WriteFile(dirs / "b/dll.conf", "hidden-by-a\n");
    WriteFile(dirs / "b/dll.d/hplip", "hpaio\n");
    WriteFile(dirs / "b/dll.d/extra", "pnm\nescl\n");
    WriteFile(dirs / "b/dll.d/old~", "stale\n");
    WriteFile(dirs / "b/dll.d/.hidden", "secret\n");
    fs::create_directories(dirs / "c/dll.d");
    WriteFile(dirs / "c/dll.d/more", "also-hidden\n");
    EXPECT_EQ(SystemSaneBackends({dirs / "none", dirs / "a", dirs / "b", dirs / "c"}),
              (std::vector<std::string>{"epson2", "pnm", "escl", "hpaio"}));
    EXPECT_TRUE(SystemSaneBackends({dirs / "none"}).empty());
}

TEST(WriteMergedSaneConfig, AddsTheTestDeviceOnceWithItsConfigurationAndStopsTheSearch) {
    TempDir dirs;
    WriteFile(dirs / "shipped/test.conf", "number_of_devices 1\n");
    WriteMergedSaneConfig(dirs / "with", {"pnm", "test"}, dirs / "shipped");
    EXPECT_EQ(
        ReadFile(dirs / "with/dll.conf").substr(ReadFile(dirs / "with/dll.conf").find('\n') + 1),
        "pnm\ntest\n");
    EXPECT_EQ(ReadFile(dirs / "with/test.conf"), "number_of_devices 1\n");
    EXPECT_TRUE(fs::is_directory(dirs / "with/dll.d"));
    EXPECT_TRUE(fs::is_empty(dirs / "with/dll.d"));

    WriteMergedSaneConfig(dirs / "without", {"pnm"}, {});
    const std::string list = ReadFile(dirs / "without/dll.conf");
    EXPECT_EQ(list.substr(list.find('\n') + 1), "pnm\n");
    EXPECT_FALSE(fs::exists(dirs / "without/test.conf"));
}

TEST(TestScannerHidden, ReadsTheScannerSectionOfDataIni) {
    TempDir home;
    EXPECT_FALSE(TestScannerHidden(home.path()));
    for (const auto& [ini, hidden] : std::vector<std::pair<std::string, bool>>{
             {"[Scanner]\nHideTestScanner=1\n", true},
             {"[scanner]\r\n hidetestscanner = 1 \r\n", true},
             {"[Scanner]\nHideTestScanner=0\n", false},
             {"[Other]\nHideTestScanner=1\n[Scanner]\n", false}}) {
        WriteFile(home / "data.ini", ini);
        EXPECT_EQ(TestScannerHidden(home.path()), hidden) << ini;
    }
}

struct DevicesCase {
    const char* name;
    const char* dataIni;
    std::vector<std::string> args;
    std::vector<std::string> devices;
};

class SystemScanners : public ::testing::TestWithParam<DevicesCase> {};

// The system's scanners always appear; the test device beside them unless
// hidden, and with --demo-scanner even then.
TEST_P(SystemScanners, AreListedBesideTheTestDevice) {
    const auto& c = GetParam();
    TempDir home;
    WritePnmSystem(home / "system");
    if (*c.dataIni) WriteFile(home / "data.ini", c.dataIni);
    std::vector<std::string> args{"devices"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The folder a killed process left goes too.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    fs::create_directories(home / ("tmp/folioria-sane-" + std::to_string(gone) + "-abcdef"));
    WithEnvironment("TMPDIR", (home / "tmp").string(), [&] {
        WithEnvironment("SANE_CONFIG_DIR", (home / "system").string(), [&] {
            const QuireResult r = RunQuire(home.path(), args, home.path());
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(DeviceNames(r), c.devices) << r.out;
        });
    });
    // The process's own configuration folder goes with it.
    EXPECT_TRUE(fs::is_empty(home / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemScanners,
    ::testing::Values(DevicesCase{"Default", "", {}, {"pnm:0", "pnm:1", "test:0"}},
                      DevicesCase{"Demo", "", {"--demo-scanner"}, {"pnm:0", "pnm:1", "test:0"}},
                      DevicesCase{
                          "Hidden", "[Scanner]\nHideTestScanner=1\n", {}, {"pnm:0", "pnm:1"}},
                      DevicesCase{"HiddenButAsked",
                                  "[Scanner]\nHideTestScanner=1\n",
                                  {"--demo-scanner"},
                                  {"pnm:0", "pnm:1", "test:0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The scanner dialog of a process whose system offers pnm. Runs as a child
// of SystemScannerDialog below, in a process of its own: SANE reads its
// configuration once per process.
TEST(SystemScannerDialogChild, ListsThePnmDevicesAndTheTestDevice) {
    // SANE reads its configuration once per process, and this test process
    // has already read the program folder's, which offers no pnm devices:
    // the check only means something in the fresh process that
    // SystemScannerDialog starts with a system configuration offering pnm.
    if (!getenv("QUIRE_SYSTEM_SANE_CHILD")) {
        // Reason: sane_init already read this process's configuration (the
        // shipped test device only), and SANE offers no way to read another
        // one in the same process, so pnm cannot be listed here. The check is
        // not lost: SystemScannerDialog below starts this binary again with
        // QUIRE_SYSTEM_SANE_CHILD set and fails unless this test passes there.
        GTEST_SKIP() << "SANE was configured before this test; SystemScannerDialog runs it in a "
                        "process of its own";
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_scanning";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TempHome home;
    OfferShippedTestScanner(QUIRE_BIN_DIR);
    const auto devices = Scanner::ListDevices();
    SelectScannerDialog dialog(devices, "");
    std::vector<std::string> lines;
    for (int i = 0; i < dialog.lstScanners->count(); ++i)
        lines.push_back(dialog.lstScanners->item(i)->text().toStdString());
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("(pnm:0)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("(pnm:1)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("(test:0)"), std::string::npos) << lines[2];
}

TEST(SystemScannerDialog, ListsThePnmDevicesAndTheTestDevice) {
    TempDir home;
    WritePnmSystem(home / "system");
    int status = -1;
    WithEnvironment("SANE_CONFIG_DIR", (home / "system").string(), [&] {
        const std::string command = "QUIRE_SYSTEM_SANE_CHILD=1 /proc/" + std::to_string(getpid()) +
                                    "/exe --gtest_filter=SystemScannerDialogChild.* > '" +
                                    (home / "out").string() + "' 2>&1";
        status = std::system(command.c_str());
    });
    const std::string out = ReadFile(home / "out");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
