// Patch codes: every type at the resolutions, turns, skews and depths of
// real scans reads as its type, and the ink of ordinary pages that looks
// most like a patch (rules, thick bars, barcodes, text) reads as none.

#include <gtest/gtest.h>

#include <ZXing/BarcodeFormat.h>

#include <optional>
#include <string>
#include <vector>

#include "BarcodePages.h"
#include "PatchSheets.h"
#include "barcode/PatchCode.h"

namespace {

using barcodepages::Depth;
using barcodepages::MmToPx;
using barcodepages::PixPtr;
using barcodepages::ToRecord;
using namespace patchsheets;

constexpr PatchType kTypes[] = {PatchType::Patch1, PatchType::Patch2, PatchType::Patch3,
                                PatchType::Patch4, PatchType::Patch6, PatchType::PatchT};

std::string Read(const DibRecord& page) {
    const auto type = ReadPatchCode(page);
    return type ? PatchName(*type) : "none";
}

TEST(PatchName, NamesEveryTypeAndReadsItBack) {
    std::string names;
    for (PatchType t : kTypes) {
        names += PatchName(t);
        EXPECT_EQ(PatchFromName(PatchName(t)), t);
    }
    EXPECT_EQ(names, "12346T");
    EXPECT_FALSE(PatchFromName("5"));
    EXPECT_FALSE(PatchFromName(""));
}

// Every type at every resolution in all four turns, bitonal, with the skew
// and the place along the edge changing from case to case. The turned
// sheets are what tell a reader that reads from the edge inward from one
// that always reads top down: turned half way, T reads as 3 and 1 as 6.
TEST(ReadPatchCode, ReadsEveryTypeAtEveryResolutionInEveryTurn) {
    const double skews[] = {-5, -2.5, 0, 1.5, 3.5, 5};
    const double alongs[] = {10, 60, 130};
    int n = 0;
    for (int dpi : {150, 300, 600}) {
        for (PatchType type : kTypes) {
            const double skew = skews[n % 6];
            PixPtr sheet = MakeSheet(type, dpi, skew, alongs[n % 3]);
            for (int turns = 0; turns < 4; ++turns) {
                EXPECT_EQ(Read(ToRecord(sheet.get(), Depth::Bitonal, turns)), PatchName(type))
                    << dpi << " dpi, turned " << turns * 90 << ", skew " << skew;
            }
            ++n;
        }
    }
}

TEST(ReadPatchCode, ReadsGreyAndColourScans) {
    struct Case {
        PatchType type;
        int dpi;
        Depth depth;
        int turns;
        double skew;
    };
    const Case cases[] = {
        {PatchType::PatchT, 150, Depth::Grey, 0, 4},
        {PatchType::Patch3, 200, Depth::Grey, 2, -3},
        {PatchType::Patch2, 300, Depth::Grey, 1, 5},
        {PatchType::Patch1, 300, Depth::Grey, 3, 0},
        {PatchType::Patch6, 600, Depth::Grey, 2, -5},
        {PatchType::Patch4, 400, Depth::Grey, 1, 2},
        {PatchType::PatchT, 300, Depth::Colour, 3, -4},
        {PatchType::Patch6, 150, Depth::Colour, 2, 1},
    };
    for (const Case& c : cases) {
        PixPtr sheet = MakeSheet(c.type, c.dpi, c.skew);
        EXPECT_EQ(Read(ToRecord(sheet.get(), c.depth, c.turns)), PatchName(c.type))
            << c.dpi << " dpi, depth " << int(c.depth) << ", turned " << c.turns * 90;
    }
}

// Sheets as printers and scanners change them: bars spread or thinned by
// toner, a page without its resolution, a patch across the whole width, a
// scanner's black border above it, specks on the bars.
TEST(ReadPatchCode, ReadsSheetsAsPrintedAndScanned) {
    {
        PixPtr sheet(pixCreate(MmToPx(210, 300), MmToPx(297, 300), 8));
        pixSetAllArbitrary(sheet.get(), 255);
        pixSetResolution(sheet.get(), 300, 300);
        // Toner spread: bars a third of a unit deeper, spaces shallower.
        DrawBars(sheet.get(), PatternOf(PatchType::Patch2), 300, 10, 40, 80, 0, 2.032, 2.8, 0.7);
        EXPECT_EQ(Read(ToRecord(sheet.get(), Depth::Bitonal)), "2") << "toner spread";
    }
    {
        PixPtr sheet = MakeSheet(PatchType::PatchT, 300, 0, 0, 210);
        pixSetResolution(sheet.get(), 0, 0);
        EXPECT_EQ(Read(ToRecord(sheet.get(), Depth::Bitonal, 2)), "T") << "no resolution";
    }
    {
        PixPtr sheet = MakeSheet(PatchType::Patch3, 200);
        BOX* border = boxCreate(0, 0, pixGetWidth(sheet.get()), MmToPx(3, 200));
        pixSetInRectArbitrary(sheet.get(), border, 0);
        boxDestroy(&border);
        for (int i = 0; i < 40; ++i) {
            pixSetPixel(sheet.get(), MmToPx(70 + i, 200), MmToPx(9, 200), 255);
        }
        EXPECT_EQ(Read(ToRecord(sheet.get(), Depth::Bitonal, 1)), "3") << "border and specks";
    }
}

PixPtr BlankA4(int dpi) {
    PixPtr page(pixCreate(MmToPx(210, dpi), MmToPx(297, dpi), 8));
    pixSetAllArbitrary(page.get(), 255);
    pixSetResolution(page.get(), dpi, dpi);
    return page;
}

void Rect(PIX* page, int dpi, double xMm, double yMm, double wMm, double hMm, int ink = 0) {
    BOX* box = boxCreate(MmToPx(xMm, dpi), MmToPx(yMm, dpi), std::max(1, MmToPx(wMm, dpi)),
                         std::max(1, MmToPx(hMm, dpi)));
    pixSetInRectArbitrary(page, box, ink);
    boxDestroy(&box);
}

// Pages whose ink comes nearest to a patch: none may read as one, in any
// turn.
TEST(ReadPatchCode, ReadsNoPatchOnLookalikes) {
    constexpr int dpi = 300;
    struct Lookalike {
        const char* name;
        void (*draw)(PIX* page);
    };
    const Lookalike lookalikes[] = {
        {"text page",
         [](PIX* page) {
             pixRasterop(page, 0, 0, pixGetWidth(page), pixGetHeight(page), PIX_SRC,
                         barcodepages::MakeA4Page(dpi).get(), 0, 0);
         }},
        {"ruled form",
         [](PIX* page) {
             for (double y = 10; y < 290; y += 8) Rect(page, dpi, 10, y, 190, 0.3);
             for (double x = 10; x <= 200; x += 47.5) Rect(page, dpi, x, 10, 0.3, 272);
         }},
        {"table with a dark header row",
         [](PIX* page) {
             Rect(page, dpi, 15, 8, 180, 6);
             for (double y = 14; y < 120; y += 5) Rect(page, dpi, 15, y, 180, 0.5);
         }},
        {"four equal narrow bars", [](PIX* page) { DrawBars(page, 0b0000, dpi, 8, 40, 100); }},
        {"four equal wide bars", [](PIX* page) { DrawBars(page, 0b1111, dpi, 8, 40, 100); }},
        {"three bars",
         [](PIX* page) { DrawBars(page, 0b101, dpi, 8, 40, 100, 0, 2.032, 2.5, 1.0, 3); }},
        {"five bars",
         [](PIX* page) { DrawBars(page, 0b01010, dpi, 8, 40, 100, 0, 2.032, 2.5, 1.0, 5); }},
        {"patch bars with wide spaces",
         [](PIX* page) { DrawBars(page, 0b0101, dpi, 8, 40, 100, 0, 2.032, 2.5, 2.5); }},
        {"patch bars a quarter inch long",
         [](PIX* page) { DrawBars(page, 0b0101, dpi, 8, 40, 6); }},
        {"thick rules of a letterhead",
         [](PIX* page) {
             Rect(page, dpi, 10, 10, 190, 5);
             Rect(page, dpi, 10, 17, 190, 1);
             Rect(page, dpi, 10, 20, 190, 1);
             Rect(page, dpi, 10, 275, 190, 3);
         }},
        {"Code 39 with bars along the edge",
         [](PIX* page) {
             auto symbol =
                 barcodepages::MakeSymbol(ZXing::BarcodeFormat::Code39, "PATCH-T-2", dpi, 0.8, 30);
             PixPtr turned(pixRotateOrth(symbol.get(), 1));
             barcodepages::Place(page, turned.get(), MmToPx(20, dpi), MmToPx(2, dpi));
         }},
        {"Code 128 across the edge",
         [](PIX* page) {
             auto symbol =
                 barcodepages::MakeSymbol(ZXing::BarcodeFormat::Code128, "SEP-0001", dpi, 0.6, 25);
             barcodepages::Place(page, symbol.get(), MmToPx(20, dpi), MmToPx(2, dpi));
         }},
    };
    for (const Lookalike& l : lookalikes) {
        PixPtr page = BlankA4(dpi);
        l.draw(page.get());
        for (Depth depth : {Depth::Bitonal, Depth::Grey}) {
            for (int turns = 0; turns < 4; ++turns) {
                EXPECT_EQ(Read(ToRecord(page.get(), depth, turns)), "none")
                    << l.name << ", depth " << int(depth) << ", turned " << turns * 90;
            }
        }
    }
}

TEST(ReadPatchCode, RejectsARecordThatDoesNotDescribeItsPixels) {
    DibRecord bad{100, 100, 8, 100, 300, 300, std::vector<std::uint8_t>(50)};
    EXPECT_THROW(ReadPatchCode(bad), std::invalid_argument);
    DibRecord tiny{4, 4, 8, 4, 0, 0, std::vector<std::uint8_t>(16, 255)};
    EXPECT_EQ(Read(tiny), "none");
}

}  // namespace
