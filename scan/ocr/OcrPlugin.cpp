// The entry point of libquireocr.so (OcrPlugin.h): one Tesseract
// engine per thread, kept for the next page of that thread, since loading a
// language's data takes longer than recognising a small page.

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <stdexcept>

#include "scan/ocr/OcrPlugin.h"

namespace {

using quire::ocr::OcrRequest;
using quire::ocr::OcrWord;

struct Engine {
    std::unique_ptr<tesseract::TessBaseAPI> api;
    std::string dataFolder;
    std::string languages;
};

tesseract::TessBaseAPI& EngineFor(const OcrRequest& request) {
    thread_local Engine engine;
    if (engine.api && engine.dataFolder == request.dataFolder &&
        engine.languages == request.languages) {
        return *engine.api;
    }
    engine.api.reset();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(request.dataFolder.c_str(), request.languages.c_str(), tesseract::OEM_DEFAULT) !=
        0) {
        throw std::runtime_error("the recognition languages " + request.languages +
                                 " cannot be loaded from " + request.dataFolder);
    }
    // Scanned office pages: blocks of text anywhere on the page.
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Leptonica's tiled Otsu: a single threshold for the whole page loses
    // lines of colour pages that were saved as JPEG at a scanner's usual
    // quality.
    api->SetVariable("thresholding_method", "1");
    // Its notes on each page ("Detected 16 diacritics") are nobody's business.
    api->SetVariable("debug_file", "/dev/null");
    engine.api = std::move(api);
    engine.dataFolder = request.dataFolder;
    engine.languages = request.languages;
    return *engine.api;
}

bool Cancelled(void* flag, int) {
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
}

std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool quire_ocr_recognize_v1(
    const OcrRequest& request, std::vector<OcrWord>& words) {
    words.clear();
    tesseract::TessBaseAPI& api = EngineFor(request);
    api.SetImage(request.pix);
    api.SetSourceResolution(request.resolution > 0 ? request.resolution : 300);
    tesseract::ETEXT_DESC monitor;
    if (request.cancel) {
        monitor.cancel = &Cancelled;
        monitor.cancel_this = const_cast<std::atomic<bool>*>(request.cancel);
    }
    const int status = api.Recognize(&monitor);
    const bool cancelled = request.cancel && request.cancel->load();
    if (cancelled) {
        api.Clear();
        return false;
    }
    if (status != 0) {
        api.Clear();
        throw std::runtime_error("text recognition failed");
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_WORD)) continue;
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
            OcrWord word;
            word.text = Trimmed(text.get());
            if (word.text.empty()) continue;
            if (!it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right,
                                 &word.bottom)) {
                continue;
            }
            words.push_back(std::move(word));
        } while (it->Next(tesseract::RIL_WORD));
    }
    api.Clear();
    return true;
}
