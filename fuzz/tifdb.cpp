// The document index reader on a fuzzed ".tif.db". Whatever it reads must
// survive a save and a second read unchanged: a page lost or altered on the
// way is a page lost from the document.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "scan/store/DocumentIndex.h"
#include "scan/store/DocumentRoot.h"

namespace {

std::string Describe(const Document& document) {
    std::string text;
    for (int i = 1; i <= document.PageCount(); ++i) {
        const auto page = document.GetPage(i);
        text += page->PageNo + (page->IsBlankPage ? " blank " : " ") + page->BarcodeValue + '\n';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string id = "doc";
    quire::SetDocumentRoot(quire::fuzz::FuzzFolder().string());
    quire::fuzz::WriteBytes(quire::fuzz::FuzzFolder() / "doc.tif.db", data, size);
    const auto document = quire::GetDocumentForTifDB(id);
    if (!document) return 0;
    if (!quire::SaveDocumentToTifDB(document)) quire::fuzz::Fail("the index read cannot be saved");
    const auto again = quire::GetDocumentForTifDB(id);
    if (!again) quire::fuzz::Fail("the saved index cannot be read");
    if (Describe(*again) != Describe(*document)) {
        quire::fuzz::Fail("the index changed on a save:\n" + Describe(*document) + "became\n" +
                          Describe(*again));
    }
    return 0;
}
