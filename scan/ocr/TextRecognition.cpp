/*
 * Recognises the text of chosen pages of a TIFF document with a pluggable OCR recogniser, several
 * pages at a time, and joins runs of space-free words for a text layer. RecognizeDocument checks
 * the languages and page numbers, then starts workers that share one Run: each worker opens the
 * file itself, takes the next page index under the Run's mutex and writes that page's result to
 * its own slot. RecognizePage tries the folder's TextCache first, keyed by a digest of the encoded
 * page, and stores fresh results there. The caller's thread waits on the Run, reports progress,
 * and passes on cancellation and the first failure.
 */
#include "scan/ocr/TextRecognition.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "barcode/PluginLibrary.h"
#include "scan/imaging/TiffFile.h"

namespace fs = std::filesystem;

namespace quire::ocr {
namespace {

constexpr const char* kSystemLanguageFolder = "/usr/share/tesseract-ocr/5/tessdata";

OcrRecognizeFunction* Recognizer() {
    // The lambda runs once per process, on the first call; the environment variable is set before
    // PluginEntry loads the library, which is why the variable is set here rather than elsewhere.
    static OcrRecognizeFunction* recognize = [] {
        // Tesseract's OpenMP threads fight the page-per-core workers for the
        // same cores; the runtime reads its limit once, when it loads with
        // the plugin.
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        return reinterpret_cast<OcrRecognizeFunction*>(PluginEntry(kOcrLibrary, kOcrRecognize));
    }();
    return recognize;
}

// Splits on every '+', keeping empty names so CheckLanguages can reject them: "chi_sim+eng" gives
// {"chi_sim", "eng"}, "eng+" gives {"eng", ""}, and "" gives {""}.
std::vector<std::string> Split(const std::string& languages) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const auto plus = languages.find('+', start);
        names.push_back(languages.substr(start, plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return names;
}

// The layout fields are mixed in before the data, so identical bytes read with another size,
// sample format or orientation give a different digest and never share a cache record.
std::string DigestOf(const imaging::EncodedPage& page) {
    PageDigest digest;
    for (const std::uint64_t value :
         {std::uint64_t{page.width}, std::uint64_t{page.height}, std::uint64_t{page.bitsPerSample},
          std::uint64_t{page.samplesPerPixel}, std::uint64_t{page.photometric},
          std::uint64_t{page.compression}, std::uint64_t{page.fillOrder},
          std::uint64_t{page.orientation}}) {
        digest.Add(value);
    }
    digest.Add(page.jpegTables.data(), page.jpegTables.size());
    for (const auto& chunk : page.chunks) {
        // Each chunk's length goes in ahead of its bytes, so the same bytes cut into chunks at
        // other places digest differently.
        digest.Add(chunk.size());
        digest.Add(chunk.data(), chunk.size());
    }
    return digest.Hex();
}

// The work of one run, shared by its workers.
struct Run {
    // Holds references to the caller's objects; RecognizeDocument joins every worker before it
    // returns, so they outlive all use. Results are sized to the page list so each worker writes
    // only its own index without taking the mutex.
    Run(const std::string& f, const std::vector<int>& p, const RecognitionOptions& o,
        std::optional<TextCache>& c)
        : file(f), pages(p), options(o), cache(c), results(p.size()) {}

    const std::string& file;
    const std::vector<int>& pages;
    const RecognitionOptions& options;
    std::optional<TextCache>& cache;
    std::vector<PageText> results;
    std::mutex mutex;
    std::condition_variable changed;
    // next is the index of the page to hand out next, done counts finished pages, running counts
    // workers still alive; all three, and failure, are guarded by mutex. stop is atomic because
    // the plugin reads it through the request while the mutex is free.
    std::size_t next = 0;
    int done = 0;
    int running = 0;
    std::exception_ptr failure;
    std::atomic<bool> stop{false};

    bool Cancelled() const { return stop.load() || (options.cancel && options.cancel->load()); }
};

PageText RecognizePage(Run& run, imaging::Tiff& tiff, int page) {
    // DecodeCurrentPage below takes no page number and is called on the same Tiff right after this
    // read, so the two calls must stay together and in this order.
    const imaging::EncodedPage encoded = imaging::ReadEncodedPage(tiff, page);
    const std::string digest = DigestOf(encoded);
    if (run.cache) {
        if (auto cached = run.cache->Find(digest, run.options.languages)) return *cached;
    }
    imaging::PixPtr pix = imaging::DecodeCurrentPage(tiff);
    OcrRequest request;
    request.pix = pix.get();
    request.dataFolder = LanguageFolder();
    request.languages = run.options.languages;
    const int resolution = pixGetXRes(pix.get());
    // A resolution under 70 is replaced by 300: a page reporting 0 is read at 300, one reporting
    // 200 at 200.
    request.resolution = resolution >= 70 ? resolution : 300;
    request.cancel = &run.stop;
    PageText text;
    text.width = pixGetWidth(pix.get());
    text.height = pixGetHeight(pix.get());
    // The plugin returns false when it stopped because run.stop was set; that is turned into the
    // cancellation exception, and nothing is cached for the page.
    if (!Recognizer()(request, text.words)) throw RecognitionCancelled();
    if (run.cache) run.cache->Store(digest, run.options.languages, text);
    return text;
}

void Work(Run& run) {
    // On Linux a priority set for a thread's own id is that thread's alone.
    if (run.options.background) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    try {
        // Every worker opens its own handle, so page reads never share one Tiff between threads.
        imaging::Tiff tiff = imaging::Tiff::Open(run.file, "r");
        while (true) {
            std::size_t index;
            {
                std::lock_guard lock(run.mutex);
                // A worker stops taking pages once all are handed out, once another worker has
                // failed, or once the run is cancelled; pages already taken finish first.
                if (run.next == run.pages.size() || run.failure || run.Cancelled()) break;
                index = run.next++;
            }
            const int page = run.pages[index];
            try {
                run.results[index] = RecognizePage(run, tiff, page);
            } catch (const RecognitionCancelled&) {
                throw;
            } catch (const std::exception& e) {
                throw std::runtime_error("page " + std::to_string(page) + " of " + run.file + ": " +
                                         e.what());
            }
            std::lock_guard lock(run.mutex);
            ++run.done;
            run.changed.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(run.mutex);
        // Only the first failure is kept; setting stop makes the other workers' plugin calls end
        // early and their loops exit.
        if (!run.failure) run.failure = std::current_exception();
        run.stop = true;
    }
    std::lock_guard lock(run.mutex);
    // Counted down on every path, failed or not, and notified so the waiting caller sees the last
    // worker finish.
    --run.running;
    run.changed.notify_all();
}

}  // namespace

namespace {

// Whether every character of a word is of a script written without spaces:
// CJK ideographs and punctuation, kana, full-width forms.
bool Unspaced(const std::string& word) {
    for (std::size_t k = 0; k < word.size();) {
        const auto lead = static_cast<unsigned char>(word[k]);
        // Only three-byte UTF-8 sequences qualify; any other lead byte, or a sequence cut off at
        // the end, makes the word not unspaced. For the bytes e4 b8 ad the code is (0x4 << 12) |
        // (0x38 << 6) | 0x2d = 0x4e2d, which falls in the second range.
        if (lead < 0xe0 || lead >= 0xf0 || k + 3 > word.size()) return false;
        const std::uint32_t code = ((lead & 0x0fu) << 12) |
                                   ((static_cast<unsigned char>(word[k + 1]) & 0x3fu) << 6) |
                                   (static_cast<unsigned char>(word[k + 2]) & 0x3fu);
        const bool cjk = (code >= 0x3000 && code <= 0x30ff) || (code >= 0x3400 && code <= 0x9fff) ||
                         (code >= 0xf900 && code <= 0xfaff) || (code >= 0xff00 && code <= 0xffef);
        if (!cjk) return false;
        k += 3;
    }
    // An empty word skips the loop and is reported as not unspaced.
    return !word.empty();
}

}  // namespace

// Only consecutive words in input order are compared, each against the box built so far. Example:
// last spans top 10 to bottom 40, the next top 12 to bottom 42 and starts 5 past last's right
// edge: overlap 28, height 30, 56 > 30 and gap 5 lies in [-2, 30), so the texts join and the box
// grows to 10..42.
std::vector<OcrWord> JoinUnspacedRuns(const std::vector<OcrWord>& words) {
    std::vector<OcrWord> joined;
    for (const OcrWord& word : words) {
        if (!joined.empty()) {
            OcrWord& last = joined.back();
            const int overlap = std::min(last.bottom, word.bottom) - std::max(last.top, word.top);
            const int height = std::max(last.bottom - last.top, word.bottom - word.top);
            const int gap = word.left - last.right;
            if (Unspaced(last.text) && Unspaced(word.text) && overlap * 2 > height && gap >= -2 &&
                gap < height) {
                last.text += word.text;
                last.left = std::min(last.left, word.left);
                last.top = std::min(last.top, word.top);
                last.right = std::max(last.right, word.right);
                last.bottom = std::max(last.bottom, word.bottom);
                continue;
            }
        }
        joined.push_back(word);
    }
    return joined;
}

std::string LanguageFolder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // A variable that is set but empty counts as unset.
    return prefix && *prefix ? std::string(prefix) : std::string(kSystemLanguageFolder);
}

std::vector<std::string> InstalledLanguages() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form makes a missing or unreadable folder give an empty list instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(LanguageFolder(), ec)) {
        if (entry.path().extension() == ".traineddata") {
            names.push_back(entry.path().stem().string());
        }
    }
    // Sorted so that CheckLanguages can use binary_search.
    std::sort(names.begin(), names.end());
    return names;
}

void CheckLanguages(const std::string& languages) {
    const std::vector<std::string> installed = InstalledLanguages();
    for (const std::string& name : Split(languages)) {
        if (name.empty()) {
            throw std::invalid_argument("the language list '" + languages +
                                        "' is malformed: give names joined by +, as chi_sim+eng");
        }
        // osd finds a page's orientation and script; it reads no text.
        if (name == "osd" || !std::binary_search(installed.begin(), installed.end(), name)) {
            throw std::invalid_argument("the recognition language '" + name +
                                        "' is not installed in " + LanguageFolder());
        }
    }
}

std::vector<PageText> RecognizeDocument(const std::string& file, const std::vector<int>& pages,
                                        const RecognitionOptions& options) {
    // Everything is validated before any thread starts or any cache is opened, so a bad request
    // fails without partial work.
    CheckLanguages(options.languages);
    const int count = imaging::CountPages(file);
    for (const int page : pages) {
        if (page < 1 || page > count) {
            throw std::out_of_range("page " + std::to_string(page) + " is not in " + file + " (" +
                                    std::to_string(count) + " pages)");
        }
    }
    std::optional<TextCache> cache;
    if (options.useCache) cache.emplace(TextCache::FileFor(file));
    // Loaded before the workers start, so that a missing plugin is one
    // clear failure.
    Recognizer();
    Run run(file, pages, options, cache);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The requested count, or one per core, capped by the page count with a floor of 1: 8 cores
    // and 3 pages give 3 workers; an empty page list gives 1 worker, which exits at once.
    const int threads = std::min<int>(options.threads > 0 ? options.threads : cores,
                                      static_cast<int>(std::max<std::size_t>(pages.size(), 1)));
    std::vector<std::thread> workers;
    // Set before the workers start, so the wait loop cannot see zero before any worker has run.
    run.running = threads;
    for (int k = 0; k < threads; ++k) workers.emplace_back(Work, std::ref(run));
    {
        std::unique_lock lock(run.mutex);
        int reported = 0;
        bool finished = false;
        while (!finished) {
            finished = run.running == 0;
            // A timed wait, because the caller's cancel flag is set without notifying; every 50 ms
            // it is copied into run.stop.
            if (!finished) run.changed.wait_for(lock, std::chrono::milliseconds(50));
            if (options.cancel && options.cancel->load()) run.stop = true;
            // Progress goes out only when done has grown and no worker has failed, so several
            // pages finished within one wait are reported once with the latest count. The loop
            // runs one more pass after running reaches zero, which reports the last pages.
            if (options.progress && run.done > reported && !run.failure) {
                reported = run.done;
                // The callback runs with the mutex released, so a slow callback never holds up the
                // workers.
                lock.unlock();
                options.progress(reported, static_cast<int>(pages.size()));
                lock.lock();
            }
        }
    }
    for (auto& worker : workers) worker.join();
    if (run.failure) std::rethrow_exception(run.failure);
    // A cancel seen by the workers' loop check sets no failure; this line is what reports it, even
    // when every page was already done.
    if (options.cancel && options.cancel->load()) throw RecognitionCancelled();
    return std::move(run.results);
}

}  // namespace quire::ocr
