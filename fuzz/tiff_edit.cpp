// The TIFF directory walk, the page count and the raw page copy: a page
// deleted from, inserted into and moved within a fuzzed file. An edit that
// reports success must leave the page count it promised.

#include <leptonica/allheaders.h>

#include <exception>
#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "scan/imaging/PageEncoder.h"
#include "scan/imaging/RawTiffCopy.h"
#include "scan/imaging/TiffFile.h"

namespace fs = std::filesystem;
using namespace quire::imaging;

namespace {

const EncodedPage& SmallPage() {
    static const EncodedPage page = [] {
        PixPtr pix(pixCreate(16, 8, 1));
        pixSetPixel(pix.get(), 3, 3, 1);
        return EncodeTiffPage(pix.get(), ImageCompression::Group4, kDefaultJpegFactor,
                              kDefaultJpegFactor);
    }();
    return page;
}

// Runs one edit on a fresh copy of the input; checks the pages left.
template <class Edit>
void Check(const char* name, const fs::path& input, int expectedPages, Edit edit) {
    const fs::path work = quire::fuzz::FuzzFolder() / "work.tif";
    fs::copy_file(input, work, fs::copy_options::overwrite_existing);
    try {
        edit(work);
    } catch (const ImagingError&) {
        return;
    }
    const int pages = expectedPages == 0 ? (fs::exists(work) ? -1 : 0) : CountPages(work);
    if (pages != expectedPages) {
        quire::fuzz::Fail(std::string(name) + " left " + std::to_string(pages) + " pages, not " +
                          std::to_string(expectedPages));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path input = quire::fuzz::FuzzFolder() / "input.tif";
    quire::fuzz::WriteBytes(input, data, size);
    int count = 0;
    try {
        DirectoryStarts(input);
        count = CountPages(input);
    } catch (const ImagingError&) {
        return 0;
    }
    if (count < 1) return 0;
    try {
        Check("delete", input, count - 1, [&](const fs::path& f) { DeleteTiffPage(f, count); });
        Check("insert", input, count + 1,
              [&](const fs::path& f) { InsertTiffPage(f, SmallPage(), 1); });
        Check("append", input, count + 1,
              [&](const fs::path& f) { InsertTiffPage(f, SmallPage(), count + 1); });
        Check("move", input, count, [&](const fs::path& f) { MoveTiffPage(f, count, 1); });
    } catch (const ImagingError& e) {
        quire::fuzz::Fail(std::string("an edited file cannot be read again: ") + e.what());
    }
    return 0;
}
