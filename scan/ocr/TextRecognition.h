#pragma once
// Text recognition of document pages: every page of a request on a core of
// its own (Tesseract's own threads off, which on few cores are slower than
// one page per core), each page's text looked up first in the folder's text
// cache (TextCache.h) by a digest of its encoded data.

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/ocr/TextCache.h"

namespace quire::ocr {

inline constexpr const char* kDefaultLanguages = "chi_sim+eng";

// Thrown when a run is cancelled.
struct RecognitionCancelled : std::runtime_error {
    RecognitionCancelled() : std::runtime_error("text recognition cancelled") {}
};

// The folder of the languages' data: $TESSDATA_PREFIX when set, else the
// system's.
std::string LanguageFolder();
// The languages installed there ("chi_sim", "eng", ...), by name.
std::vector<std::string> InstalledLanguages();
// Throws std::invalid_argument naming the first language of `languages`
// ("chi_sim+eng") that is not installed, or an empty or malformed list.
void CheckLanguages(const std::string& languages);

struct RecognitionOptions {
    std::string languages = kDefaultLanguages;
    // Pages recognised at once; 0: one per core.
    int threads = 0;
    // Workers yield the processors to other threads of the process (a
    // window that must keep answering): they run at a lower priority.
    bool background = false;
    // Look pages up in, and add them to, the document folder's text cache.
    bool useCache = true;
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread after each page: pages done, pages asked.
    std::function<void(int done, int total)> progress;
};

// The words of a page as a text layer lays them out: neighbouring words of
// scripts written without spaces (Chinese, Japanese) on one line joined
// into one, so that a reader copies them without the blanks it would put
// between their boxes.
std::vector<OcrWord> JoinUnspacedRuns(const std::vector<OcrWord>& words);

// The text of pages `pages` (from 1) of the TIFF document `file`, in that
// order. Throws RecognitionCancelled, or std::exception naming the file or
// the failing page.
std::vector<PageText> RecognizeDocument(const std::string& file, const std::vector<int>& pages,
                                        const RecognitionOptions& options);

}  // namespace quire::ocr
