// libquireorient.so: page orientation through Tesseract's orientation and
// script detection.

#include "scan/ocr/OrientPlugin.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <cstring>
#include <memory>

namespace {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// Loading the orientation data takes longer than reading a page, so each
// thread keeps its detector for the next page.
tesseract::TessBaseAPI* Detector(const char* tessdata, std::string& error) {
    thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
    thread_local std::string loadedFrom;
    if (api && loadedFrom == tessdata) return api.get();
    api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's warnings (a page too small, too few characters) would
    // land on the program's own error stream.
    api->SetVariable("debug_file", "/dev/null");
    if (api->Init(tessdata, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        api.reset();
        error = std::string("cannot load the orientation data osd.traineddata from ") + tessdata;
        return nullptr;
    }
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    // The detector classifies characters until it has tried this many;
    // thirty tell the orientation of a page of print in both scripts at
    // well under half the time of the default fifty.
    api->SetVariable("min_characters_to_try", "30");
    loadedFrom = tessdata;
    return api.get();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool quire_orient_detect_v1(
    const quire::OrientPicture& picture, const char* tessdata, quire::OrientAnswer& answer,
    std::string& error) {
    answer = {};
    tesseract::TessBaseAPI* api = Detector(tessdata, error);
    if (!api) return false;
    std::unique_ptr<Pix, PixDeleter> pix(pixCreate(picture.width, picture.height, 8));
    if (!pix) {
        error = "out of memory";
        return false;
    }
    for (int y = 0; y < picture.height; ++y) {
        l_uint32* line = pixGetData(pix.get()) + static_cast<std::size_t>(y) * pixGetWpl(pix.get());
        const std::uint8_t* in = picture.pixels + static_cast<std::size_t>(y) * picture.rowStride;
        for (int x = 0; x < picture.width; ++x) SET_DATA_BYTE(line, x, in[x]);
    }
    pixSetResolution(pix.get(), picture.dpi, picture.dpi);
    api->SetImage(pix.get());
    api->SetSourceResolution(picture.dpi);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    // False is a page with too little text to tell: it stays as it is.
    if (api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence)) {
        // Tesseract gives the turn the page has had; undoing it is the
        // opposite turn.
        answer.turn = (360 - degrees) % 360;
        answer.confidence = confidence;
        answer.script = script ? script : "";
    }
    api->Clear();
    return true;
}
