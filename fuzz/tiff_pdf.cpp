// Pages of a fuzzed TIFF written into a PDF, Group 4 and JPEG pages located
// in the file and copied, the others decoded: the PDF export's path.

#include <filesystem>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/TiffFile.h"
#include "scan/imaging/mdlImageProcess.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path input = quire::fuzz::FuzzFolder() / "input.tif";
    const fs::path output = quire::fuzz::FuzzFolder() / "output.pdf";
    quire::fuzz::WriteBytes(input, data, size);
    int count = 0;
    try {
        count = quire::imaging::CountPages(input);
    } catch (const std::exception&) {
        return 0;
    }
    std::vector<int> pages;
    for (int p = 1; p <= count && p <= 3; ++p) pages.push_back(p);
    if (pages.empty()) return 0;
    ImageInstance image;
    for (const bool compress : {true, false}) {
        fs::remove(output);
        mdlImageProcess::SavePDFPages(image, input.string(), pages, output.string(), compress, 0,
                                      false);
    }
    return 0;
}
