// The scanner against the SANE test device of data/sane (a flatbed and a
// ten-sheet feeder; errors injected through its read-return-value option).

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <sane/sane.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scan/scanning/ProfileScan.h"
#include "scan/scanning/Scanner.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

using namespace quire;
using quire::test::ReadFile;
using quire::test::TempDir;
using quire::test::TempHome;

namespace {

// The first device of the SANE test backend, with vendor Noname and model frontend-tester.
constexpr const char* kDevice = "test:0";

// The shipped test-device configuration, unless the caller chose another.
const bool kSaneConfigured = [] {
    // This runs during static initialisation, before any test calls into SANE. Overwrite 0 leaves
    // a directory that is already set in place.
    setenv("SANE_CONFIG_DIR", QUIRE_BIN_DIR "/sane", 0);
    return true;
}();

// A linear search of the open session's options by name. If no option matches, it records a
// non-fatal failure and returns -1, so the test goes on and shows later where that index is used.
int OptionIndex(Scanner& scanner, const std::string& name) {
    for (const auto& o : scanner.Options())
        if (o.name == name) return o.index;
    ADD_FAILURE() << "no option " << name;
    return -1;
}

// Every fixture test starts with kDevice selected and a session open. The source has to be
// selected before OpenSession is called.
class ScannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scanner.SelectSource(kDevice);
        scanner.OpenSession();
    }
    Scanner scanner;
};

// Other backends may list devices too, so the test searches for kDevice rather than expecting one
// entry.
TEST(ScannerDevices, ListsTheTestDevice) {
    auto devices = Scanner::ListDevices();
    auto it = std::find_if(devices.begin(), devices.end(),
                           [](const auto& d) { return d.name == kDevice; });
    ASSERT_NE(it, devices.end());
    EXPECT_EQ(it->vendor, "Noname");
    EXPECT_EQ(it->model, "frontend-tester");
}

// An unknown name fails when the session opens, with the NoDevice kind and the no-scanner text.
// The failure leaves no session open.
TEST(ScannerDevices, AnUnknownDeviceCannotBeOpened) {
    Scanner scanner;
    scanner.SelectSource("nosuch:device");
    try {
        scanner.OpenSession();
        FAIL() << "opened a device that does not exist";
    } catch (const ScannerError& e) {
        EXPECT_EQ(e.kind(), ScanErrorKind::NoDevice);
        EXPECT_NE(std::string(e.what()).find("找不到可用的扫描仪"), std::string::npos);
    }
    EXPECT_FALSE(scanner.IsSessionOpen());
}

// A scanner remembered by its make opens again under a new name; one of
// another make, or a name without a make, does not stand in for it.
TEST(ScannerDevices, AScannerWhoseNameIsGoneIsFoundAgainByItsMake) {
    // The log checked below is read from this home.
    TempHome home;
    // Lists first, so that SelectSource by name can fill in the vendor and model from the listing.
    Scanner::ListDevices();
    Scanner chosen;
    chosen.SelectSource(kDevice);
    EXPECT_EQ(chosen.SelectedDevice().model, "frontend-tester");

    Scanner moved;
    // test:7 does not exist, but its vendor and model match test:0. OpenSession therefore switches
    // to test:0, takes its product name and logs the old and new names.
    moved.SelectSource(ScannerDeviceInfo{"test:7", "Noname", "frontend-tester", ""});
    moved.OpenSession();
    EXPECT_EQ(moved.SelectedSource(), kDevice);
    EXPECT_EQ(moved.SourceName(), "Noname frontend-tester");
    EXPECT_NE(quire::test::TodayLog(home).find("Scanner-Reselect:test:7 -> test:0"),
              std::string::npos);

    for (const ScannerDeviceInfo& gone :
         {ScannerDeviceInfo{"test:7", "Other", "frontend-tester", ""},
          ScannerDeviceInfo{"test:7", "", "", ""}}) {
        Scanner other;
        other.SelectSource(gone);
        EXPECT_THROW(other.OpenSession(), ScannerError) << gone.vendor;
        EXPECT_EQ(other.SelectedSource(), "test:7");
    }
}

// Sessions on a listed device open without listing the devices again: a
// listing may take seconds and the scan view lists on a worker beforehand.
// Runs as a child of the test below: the driver layer's own trace, which
// counts the listings, is set up once per process.
TEST(ListingChild, SessionsOnAListedDeviceListNoMore) {
    if (!getenv("QUIRE_LISTING_CHILD")) {
        // Reason: the SANE dll backend reads SANE_DEBUG_DLL once, when SANE
        // starts, and this process started it without the trace, so its
        // listings cannot be counted here. The check is not lost:
        // ScannerDevices.ASessionOnAListedDeviceListsNoMore starts this binary
        // again with the trace on and QUIRE_LISTING_CHILD set, counts the
        // listings in its output, and fails unless this test passes there.
        GTEST_SKIP() << "the trace is read in a process of its own; "
                        "ASessionOnAListedDeviceListsNoMore runs this there";
    }
    // The marker splits the output in two: the parent expects one listing before it and none
    // after.
    TempHome home;
    Scanner::ListDevices();
    std::fprintf(stderr, "-- listed\n");
    // Three sessions, each opened and closed, reuse the listing made above.
    for (int i = 0; i < 3; ++i) {
        Scanner scanner;
        scanner.SelectSource(kDevice);
        scanner.OpenSession();
        EXPECT_EQ(scanner.SourceName(), "Noname frontend-tester");
        scanner.CloseSession();
    }
}

TEST(ScannerDevices, ASessionOnAListedDeviceListsNoMore) {
    TempDir dir;
    // Runs this same executable again through /proc/<pid>/exe with the trace turned on, filtered
    // to ListingChild. Both output streams go to one file.
    const std::string command =
        "QUIRE_LISTING_CHILD=1 SANE_DEBUG_DLL=3 /proc/" + std::to_string(getpid()) +
        "/exe --gtest_filter=ListingChild.* > '" + (dir / "out").string() + "' 2>&1";
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS unpack the child's exit.
    const int status = std::system(command.c_str());
    const std::string out = ReadFile(dir / "out");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // A skipped child would still exit 0, so the test also requires the child's summary to report
    // one passed test.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    // Counts the trace lines for sane_get_devices. Each search starts one past the previous match,
    // so every line is counted once.
    const auto listings = [](const std::string& text) {
        int n = 0;
        for (std::size_t at = text.find("] sane_get_devices\n"); at != std::string::npos;
             at = text.find("] sane_get_devices\n", at + 1))
            ++n;
        return n;
    };
    const std::size_t listed = out.find("-- listed\n");
    ASSERT_NE(listed, std::string::npos) << out;
    EXPECT_EQ(listings(out.substr(0, listed)), 1) << out;
    EXPECT_EQ(listings(out.substr(listed)), 0) << out;
}

// Without an open session, setting a capability and starting a scan both throw. Closing a session
// that was never opened does not throw.
TEST(ScannerDevices, CapabilitiesNeedAnOpenSession) {
    Scanner scanner;
    EXPECT_THROW(scanner.SetCapability(ScannerCapability::XResolution, 100), ScannerError);
    EXPECT_THROW((void)scanner.StartScan(nullptr), ScannerError);
    EXPECT_NO_THROW(scanner.CloseSession());
}

// The three pixel-type labels are indexed 0, 1 and 2, the values SetCapability takes. The test
// device cannot scan duplex.
TEST_F(ScannerTest, ReportsItsProductNameAndCapabilities) {
    EXPECT_EQ(scanner.SourceName(), "Noname frontend-tester");
    auto pixel = scanner.QueryCapability(ScannerCapability::PixelType);
    EXPECT_TRUE(pixel.supported);
    // The test device has no line-art mode: 1-bit grey stands in for it.
    EXPECT_EQ(pixel.values, (std::vector<std::string>{"黑白", "灰度", "彩色"}));
    EXPECT_TRUE(scanner.QueryCapability(ScannerCapability::XResolution).supported);
    EXPECT_TRUE(scanner.QueryCapability(ScannerCapability::AutoFeed).supported);
    EXPECT_FALSE(scanner.QueryCapability(ScannerCapability::Duplex).supported);
}

// Pixel type 3 is past the three modes the device offers, so it is refused with the Unsupported
// kind. Duplex, which the device lacks, is refused as well.
TEST_F(ScannerTest, RefusesWhatTheDeviceCannotDo) {
    try {
        scanner.SetCapability(ScannerCapability::PixelType, 3);
        FAIL();
    } catch (const ScannerError& e) {
        EXPECT_EQ(e.kind(), ScanErrorKind::Unsupported);
    }
    EXPECT_THROW(scanner.SetCapability(ScannerCapability::Duplex, 1), ScannerError);
}

struct FeederCase {
    int pixelType;
    int depth;  // of the delivered pages
    int dpi;
    float left, top, right, bottom;  // inches
    int width, height;               // pixels
};

class FeederScan : public ScannerTest, public ::testing::WithParamInterface<FeederCase> {};

// The callback gets page numbers starting at 1. CurrentImage is valid inside the callback and is
// nullptr once the scan has ended. Page 1 is saved so it can be read back afterwards.
TEST_P(FeederScan, DeliversEveryFeederSheetInTheAskedModeSizeAndResolution) {
    const auto& c = GetParam();
    scanner.SetCapability(ScannerCapability::PixelType, static_cast<float>(c.pixelType));
    scanner.SetCapability(ScannerCapability::XResolution, static_cast<float>(c.dpi));
    scanner.SetCapability(ScannerCapability::YResolution, static_cast<float>(c.dpi));
    scanner.SetCapability(ScannerCapability::AutoFeed, 1);
    scanner.SetFrame(c.left, c.top, c.right, c.bottom);
    TempDir dir;
    std::vector<int> numbers;
    auto outcome = scanner.StartScan([&](int n) {
        numbers.push_back(n);
        const Pix* page = scanner.CurrentImage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(pixGetDepth(const_cast<Pix*>(page)), c.depth);
        EXPECT_EQ(pixGetWidth(const_cast<Pix*>(page)), c.width);
        EXPECT_EQ(pixGetHeight(const_cast<Pix*>(page)), c.height);
        EXPECT_EQ(pixGetXRes(const_cast<Pix*>(page)), c.dpi);
        if (n == 1) scanner.SaveCurrentImage(dir / "scanTemp.tif");
    });
    // The test device's feeder holds ten sheets.
    EXPECT_EQ(outcome.pages, 10);
    EXPECT_EQ(outcome.error, ScanErrorKind::None);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(scanner.CurrentImage(), nullptr);

    // The saved page reads back as the delivered one.
    Pix* saved = pixRead((dir / "scanTemp.tif").c_str());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(pixGetWidth(saved), c.width);
    EXPECT_EQ(pixGetHeight(saved), c.height);
    EXPECT_EQ(pixGetDepth(saved), c.depth);
    pixDestroy(&saved);
}

// Width is (right - left) * dpi and height is (bottom - top) * dpi, with fractions dropped. For
// example, (2.5 - 0.5) * 150 = 300 and (2 - 1) * 150 = 150, while 8.27 * 72 = 595.44 gives 595 and
// 11.69 * 72 = 841.68 gives 841. Pixel types 0, 1 and 2 arrive at depths 1, 8 and 32, since
// Leptonica keeps colour pages at 32 bits.
INSTANTIATE_TEST_SUITE_P(Modes, FeederScan,
                         ::testing::Values(FeederCase{0, 1, 100, 0, 0, 2, 3, 200, 300},
                                           FeederCase{1, 8, 150, 0.5f, 1, 2.5f, 2, 300, 150},
                                           FeederCase{2, 32, 72, 0, 0, 8.27f, 11.69f, 595, 841}));

// With AutoFeed 0 the flatbed is used, which gives one page.
TEST_F(ScannerTest, TheFlatbedDeliversOnePage) {
    scanner.SetCapability(ScannerCapability::AutoFeed, 0);
    scanner.SetFrame(0, 0, 1, 1);
    auto outcome = scanner.StartScan(nullptr);
    EXPECT_EQ(outcome.pages, 1);
    EXPECT_EQ(outcome.error, ScanErrorKind::None);
}

struct FailureCase {
    const char* status;  // the test device's read-return-value
    int failAfter;       // pages delivered before it
    ScanErrorKind kind;
    const char* text;
};

class ScanFailure : public ScannerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ScanFailure, EndsTheScanAndKeepsThePagesReceived) {
    const auto& c = GetParam();
    scanner.SetCapability(ScannerCapability::AutoFeed, 1);
    scanner.SetFrame(0, 0, 1, 1);
    // The test backend's read-return-value option makes its reads return the given status.
    const int option = OptionIndex(scanner, "read-return-value");
    auto inject = [&] { scanner.SetOptionValue(option, c.status); };
    // failAfter 0 sets the status before the scan starts, so no page arrives.
    if (c.failAfter == 0) inject();
    TempDir dir;
    auto outcome = scanner.StartScan([&](int n) {
        scanner.SaveCurrentImage(dir / ("page" + std::to_string(n) + ".tif"));
        // Setting the status after page n makes the read for page n + 1 fail.
        if (n == c.failAfter) inject();
    });
    EXPECT_EQ(outcome.pages, c.failAfter);
    EXPECT_EQ(outcome.error, c.kind);
    EXPECT_NE(outcome.message.find(c.text), std::string::npos) << outcome.message;
    // Pages that arrived before the failure were already saved, and they stay on disk.
    for (int n = 1; n <= c.failAfter; ++n)
        EXPECT_TRUE(std::filesystem::exists(dir / ("page" + std::to_string(n) + ".tif")));
    // The session survives: the next scan runs again.
    scanner.SetOptionValue(option, "Default");
    EXPECT_GT(scanner.StartScan(nullptr).pages, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ScanFailure,
    ::testing::Values(FailureCase{"SANE_STATUS_JAMMED", 3, ScanErrorKind::PaperJam, "卡纸"},
                      FailureCase{"SANE_STATUS_IO_ERROR", 2, ScanErrorKind::Disconnected,
                                  "没有响应"},
                      FailureCase{"SANE_STATUS_COVER_OPEN", 1, ScanErrorKind::CoverOpen, "盖板"},
                      FailureCase{"SANE_STATUS_NO_DOCS", 0, ScanErrorKind::NoPaper, "没有纸张"}));

// Cancel inside the callback lets page 2 finish and then stops. The outcome reports Cancelled with
// two pages.
TEST_F(ScannerTest, CancelFromThePageCallbackStopsAfterThatPage) {
    scanner.SetCapability(ScannerCapability::AutoFeed, 1);
    scanner.SetFrame(0, 0, 1, 1);
    auto outcome = scanner.StartScan([&](int n) {
        if (n == 2) scanner.Cancel();
    });
    EXPECT_EQ(outcome.pages, 2);
    EXPECT_EQ(outcome.error, ScanErrorKind::Cancelled);
    // A later scan is not cancelled by the earlier request: it takes the
    // sheets left in the feeder.
    EXPECT_EQ(scanner.StartScan(nullptr).pages, 8);
}

// The driver dialog is a static hook. It runs before the scan only while ShowUI is on: returning
// true goes on with the scan, returning false cancels it. The first call switches to the flatbed,
// so one page arrives although AutoFeed is 1. The second call returns false.
TEST_F(ScannerTest, TheDriverDialogRunsBeforeTheScanAndMayCancelIt) {
    int shown = 0;
    Scanner::SetDriverDialog([&](Scanner& s) {
        ++shown;
        s.SetOptionValue(OptionIndex(s, "source"), "Flatbed");
        return shown == 1;
    });
    scanner.SetCapability(ScannerCapability::AutoFeed, 1);
    scanner.SetShowUI(true);
    auto first = scanner.StartScan(nullptr);
    EXPECT_EQ(first.pages, 1);  // the dialog chose the flatbed
    auto second = scanner.StartScan(nullptr);
    EXPECT_EQ(second.pages, 0);
    EXPECT_EQ(second.error, ScanErrorKind::Cancelled);
    scanner.SetShowUI(false);
    // AutoFeed 1 is set again to go back from the flatbed to the feeder. With ShowUI off the hook
    // is not called, so shown stays 2.
    scanner.SetCapability(ScannerCapability::AutoFeed, 1);
    EXPECT_GT(scanner.StartScan(nullptr).pages, 1);
    EXPECT_EQ(shown, 2);
    // The hook is static, so it is cleared here to keep it out of later tests.
    Scanner::SetDriverDialog(nullptr);
}

// LoadScanSetting applies a profile and returns what the scanner refused. Here only Pixel 7 is
// refused, and the rest still apply: a WMargin of 1 inch at 120 dpi gives pages 120 pixels wide,
// and AutoFeed gives all ten sheets. The refusal is logged with its type and value, so every file
// in Log is read.
TEST_F(ScannerTest, AProfileValueTheScannerRefusesIsLoggedAndTheScanGoesOn) {
    TempHome home;
    ScannerSetting setting;
    setting.Scanner_Resolution = "120";
    setting.Scanner_Pixel = "7";
    setting.Scanner_AutoFeed = 1;
    setting.Scanner_WMargin = 1;
    setting.Scanner_HMargin = 2;
    auto refused = LoadScanSetting(scanner, setting);
    ASSERT_EQ(refused.size(), 1u);
    int width = 0, pages = 0;
    pages =
        scanner
            .StartScan([&](int) { width = pixGetWidth(const_cast<Pix*>(scanner.CurrentImage())); })
            .pages;
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(width, 120);
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(home / "Log"))
        log += ReadFile(entry.path());
    EXPECT_NE(log.find("QuireScan[ScanView]:SetTwainPRO1CapOut-Err:"), std::string::npos) << log;
    EXPECT_NE(log.find(" eType=PixelType value=7"), std::string::npos) << log;
}

// The device's own options are exposed by index for a driver dialog. A text option lists its
// choices, and a numeric option takes a number as text but refuses "high".
TEST_F(ScannerTest, ExposesTheDeviceOptionsForTheDriverDialog) {
    auto options = scanner.Options();
    auto mode = std::find_if(options.begin(), options.end(),
                             [](const auto& o) { return o.name == "mode"; });
    ASSERT_NE(mode, options.end());
    EXPECT_EQ(mode->kind, ScannerOption::Kind::Text);
    EXPECT_EQ(mode->choices, (std::vector<std::string>{"Gray", "Color"}));
    const int resolution = OptionIndex(scanner, "resolution");
    scanner.SetOptionValue(resolution, "150");
    EXPECT_EQ(scanner.OptionValue(resolution), "150");
    EXPECT_THROW(scanner.SetOptionValue(resolution, "high"), ScannerError);
}

// Colour at 50 dpi over a 2 x 1 inch frame gives 100 x 50 pixels at 24 bits, and a 300-byte row
// times 50 rows is 15000 bytes. The handle has to be freed with DibFree. Outside a scan there is
// no current page, so no bitmap is handed out.
TEST_F(ScannerTest, HandsThePageOutAsABitmap) {
    scanner.SetCapability(ScannerCapability::PixelType, 2);
    scanner.SetCapability(ScannerCapability::XResolution, 50);
    scanner.SetCapability(ScannerCapability::YResolution, 50);
    scanner.SetCapability(ScannerCapability::AutoFeed, 0);
    scanner.SetFrame(0, 0, 2, 1);
    DibHandle handle = 0;
    scanner.StartScan([&](int) { handle = scanner.CurrentImageBitmap(); });
    ASSERT_NE(handle, 0);
    const DibRecord* dib = DibGet(handle);
    EXPECT_EQ(dib->width, 100);
    EXPECT_EQ(dib->height, 50);
    EXPECT_EQ(dib->bitsPerPixel, 24);
    EXPECT_EQ(dib->pixels.size(), 100u * 3 * 50);
    DibFree(handle);
    EXPECT_EQ(scanner.CurrentImageBitmap(), 0);
}

// Each SANE status maps to one of a few kinds. GOOD and EOF both mean None, and None is the only
// kind with empty text.
TEST(ScanErrors, SaneStatusesMapToAFewKindsWithTexts) {
    const std::pair<int, ScanErrorKind> table[] = {
        {SANE_STATUS_GOOD, ScanErrorKind::None},
        {SANE_STATUS_EOF, ScanErrorKind::None},
        {SANE_STATUS_JAMMED, ScanErrorKind::PaperJam},
        {SANE_STATUS_NO_DOCS, ScanErrorKind::NoPaper},
        {SANE_STATUS_COVER_OPEN, ScanErrorKind::CoverOpen},
        {SANE_STATUS_IO_ERROR, ScanErrorKind::Disconnected},
        {SANE_STATUS_DEVICE_BUSY, ScanErrorKind::Busy},
        {SANE_STATUS_CANCELLED, ScanErrorKind::Cancelled},
        {SANE_STATUS_INVAL, ScanErrorKind::Unsupported},
        {SANE_STATUS_ACCESS_DENIED, ScanErrorKind::NoDevice},
        {SANE_STATUS_NO_MEM, ScanErrorKind::Failed},
    };
    for (const auto& [status, kind] : table) {
        EXPECT_EQ(ScanErrorFromSaneStatus(status), kind) << sane_strstatus(SANE_Status(status));
        EXPECT_EQ(ScanErrorText(kind).empty(), kind == ScanErrorKind::None);
    }
    // what() is the kind's text followed by the failing call's name in full-width parentheses.
    EXPECT_STREQ(ScannerError(ScanErrorKind::PaperJam, "sane_read").what(),
                 "扫描仪卡纸，请取出卡住的纸张。（sane_read）");
}

}  // namespace
