// Decoding pages of a fuzzed file through the imaging instance, as the
// viewer and every page operation load them. Members report failures in
// their error code; nothing may take the process down.

#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "scan/imaging/ImageInstance.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path input = quire::fuzz::FuzzFolder() / "input.tif";
    quire::fuzz::WriteBytes(input, data, size);
    ImageInstance image;
    const int pages = image.PageCount(input.string());
    for (int page = 1; page <= pages && page <= 2; ++page) {
        if (!image.LoadPage(input.string(), page)) {
            if (image.ImagError() == 0) quire::fuzz::Fail("a failed load left no error code");
            continue;
        }
        if (image.Width() <= 0 || image.Height() <= 0) quire::fuzz::Fail("a loaded empty page");
        DibFree(image.GetDib());
    }
    return 0;
}
