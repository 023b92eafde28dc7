#pragma once
// Tesseract is a large library that takes a while to load: text recognition
// calls it through one entry point of a library of its own, libquireocr.so,
// opened the first time a page is recognised (barcode/PluginLibrary.h).

#include <atomic>
#include <string>
#include <vector>

#include <leptonica/allheaders.h>

namespace quire::ocr {

// One recognised word: its box in the page's pixels (left and top
// inclusive, right and bottom exclusive, from the top left corner) and its
// text in UTF-8.
struct OcrWord {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::string text;
};

struct OcrRequest {
    PIX* pix = nullptr;                         // the page, 1, 8 or 32 bits a pixel
    std::string dataFolder;                     // where the *.traineddata files lie
    std::string languages;                      // "chi_sim+eng"
    int resolution = 300;                       // dots per inch of the page
    const std::atomic<bool>* cancel = nullptr;  // set: stop as soon as possible
};

inline constexpr const char* kOcrLibrary = "libquireocr.so";
// bool (const OcrRequest&, std::vector<OcrWord>& words): the page's words in
// reading order. False when the run was cancelled (the words are then
// incomplete). Throws std::runtime_error when the languages cannot be loaded
// or recognition fails.
inline constexpr const char* kOcrRecognize = "quire_ocr_recognize_v1";
using OcrRecognizeFunction = bool(const OcrRequest& request, std::vector<OcrWord>& words);

}  // namespace quire::ocr
