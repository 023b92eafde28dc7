// The scan library's kept barcode service: made once, reused, dropped after
// a failure and on release.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "barcode/Barcode.h"
#include "scan/store/mdlBarcodeOCX.h"
#include "support/ScriptedHost.h"
#include "tests/barcode/BarcodePages.h"
#include "tests/barcode/BarcodeTestSupport.h"

namespace {

using namespace barcodepages;
using barcodetest::BarcodeHome;

// A real service whose first read fails the way a broken service object
// would: by throwing out of the call.
class FailingFirstTime : public Barcode {
  public:
    // The flag is fixed when the factory makes the object, so the value of failNext_ at that
    // moment decides whether this instance throws on every read for its whole life.
    explicit FailingFirstTime(bool fail) : fail_(fail) {}
    // Throws before any reading is done when fail_ is set; otherwise the read goes through the
    // real service unchanged.
    std::string GetBarcodeResultForhDIB(DibHandle lhDIB, enmBarcodeEngine engine) override {
        if (fail_) throw std::runtime_error("service object lost");
        return Barcode::GetBarcodeResultForhDIB(lhDIB, engine);
    }

  private:
    bool fail_;
};

// SetUp builds a 200 dpi A4 page carrying a Code128 "KEPT-1" at its top right and turns it into a
// bitonal DIB handle, then installs a factory that counts each object made in made_. TearDown
// clears the factory with an empty function so later tests do not reach this fixture's members.
class KeptService : public ::testing::Test {
  protected:
    void SetUp() override {
        PixPtr page = MakeA4Page(200);
        PlaceTopRight(page.get(), MakeSymbol(ZXing::BarcodeFormat::Code128, "KEPT-1", 200).get(),
                      200);
        handle_ = DibCreate(ToRecord(page.get(), Depth::Bitonal));
        // The lambda reads failNext_ when it is called, not when it is installed, so a test sets
        // failNext_ before the read that makes the object.
        mdlBarcodeOCX::SetBarcodeFactory([this] {
            ++made_;
            return std::make_unique<FailingFirstTime>(failNext_);
        });
    }
    void TearDown() override {
        mdlBarcodeOCX::SetBarcodeFactory({});
        DibFree(handle_);
    }

    // Joins the text of every ".log" file under the home's Log folder, so a message is found
    // whichever log file it went to.
    std::string ScanLog() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(home_ / "Log")) {
            if (entry.path().extension() == ".log") all += quire::test::ReadFile(entry.path());
        }
        return all;
    }

    BarcodeHome home_;
    quire::test::ScriptedHost host_;
    DibHandle handle_ = 0;
    int made_ = 0;
    bool failNext_ = false;
};

// Two reads, the second with the extra true argument, share one object (made_ is 1); only
// ReleaseBarcodeObject makes the next read build a second one.
TEST_F(KeptService, IsMadeOnceAndReusedUntilReleased) {
    EXPECT_EQ(mdlBarcodeOCX::GetBarcodeResultForhDIB(handle_), "KEPT-1");
    EXPECT_EQ(mdlBarcodeOCX::GetBarcodeResultForhDIB(handle_, true), "KEPT-1");
    EXPECT_EQ(made_, 1);
    mdlBarcodeOCX::ReleaseBarcodeObject();
    EXPECT_EQ(mdlBarcodeOCX::GetBarcodeResultForhDIB(handle_), "KEPT-1");
    EXPECT_EQ(made_, 2);
    // The busy pointer is shown during each read and put back afterwards.
    EXPECT_EQ(host_.busyDepth, 0);
    // Three reads, each showing the busy pointer and putting it back, give at least 3 × 2 = 6
    // calls, and the depth ends at 0.
    EXPECT_GE(host_.busyCalls, 6);
}

// The first object throws on every read, so "KEPT-1" on the later read with made_ at 2 shows the
// failed object was dropped and a fresh, working one made; the failure comes back as "" and is
// logged with the exception's message.
TEST_F(KeptService, AFailedCallDropsTheObjectAndTheNextMakesAFreshOne) {
    failNext_ = true;
    EXPECT_EQ(mdlBarcodeOCX::GetBarcodeResultForhDIB(handle_), "");
    EXPECT_NE(ScanLog().find("mdlBarcodeOCX-GetBarcodeResultForhDIB-service object lost"),
              std::string::npos)
        << ScanLog();
    failNext_ = false;
    EXPECT_EQ(mdlBarcodeOCX::GetBarcodeResultForhDIB(handle_), "KEPT-1");
    EXPECT_EQ(made_, 2);
}

// A zero handle gives "" yet the next read still uses the same object (made_ stays 1); the last
// log line is expected to be exactly this text.
TEST_F(KeptService, ZeroHandleIsNoFailureOfTheServiceObject) {
    EXPECT_EQ(mdlBarcodeOCX::GetBarcodeResultForhDIB(0), "");
    EXPECT_EQ(mdlBarcodeOCX::GetBarcodeResultForhDIB(handle_), "KEPT-1");
    EXPECT_EQ(made_, 1);
    const auto log = home_.LogMessages();
    EXPECT_EQ(log.back(), "frmPegasusBarcode.GetBarcodeValue --");
}

}  // namespace
