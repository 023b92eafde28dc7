#include "scan/imaging/mdlImageProcess.h"

// First cut: every operation reports failure until the imaging instance
// loads and saves.
namespace mdlImageProcess {

int TifPagesCount(ImageInstance&, ImageInstance&, const std::string&) { return 1; }
PagePtr GetPageInfoFromFile(ImageInstance&, const std::string&, int, bool, bool) {
    return std::make_shared<Page>();
}
bool SaveImageEx2(ImageInstance&, const std::string&, bool, bool) { return false; }
bool SaveImageEx(ImageInstance&, const std::string&, bool, bool) { return false; }
bool SaveImage(ImageInstance&, const std::string&, int, const std::string&, bool, int, bool) {
    return false;
}
bool SavePDF(ImageInstance&, const std::string&, int, const std::string&, bool, int, bool) {
    return false;
}
bool SavePDFPages(ImageInstance&, const std::string&, const std::vector<int>&, const std::string&,
                  bool, int, bool) {
    return false;
}
bool SaveNotTiffImageEx(ImageInstance&, int, const std::string&, bool) { return false; }
bool ReplaceImage(ImageInstance&, ImageInstance&, ImageInstance&, int, bool) { return false; }
bool SaveAsImage(ImageInstance&, ImageInstance&, ImageInstance&, const std::string&,
                 const std::string&, bool) {
    return false;
}

}  // namespace mdlImageProcess
