/*
 * Counts the pages of each source, turns the counts into a page order through SequentialOrder or
 * OddEvenOrder, then reads every page in that order through one SourcePages per source into a
 * single TiffAssembler. The assembler is committed only after the last page, so any throw before
 * that leaves no finished target.
 */
#include "scan/docops/MergeWriter.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "scan/docops/PageOrder.h"
#include "scan/docops/SourcePages.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/Host.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

// Throws for a missing file or a count below one, so every order is built from counts of at least
// one.
int CountPages(ImageInstance& image, ImageInstance& counter, const std::string& file) {
    if (!fs::is_regular_file(file)) throw std::runtime_error("文档不存在：" + file);
    const int pages = mdlImageProcess::TifPagesCount(image, counter, file);
    image.Release();
    counter.Release();
    if (pages < 1) throw std::runtime_error(TooLong(file));
    return pages;
}

// The pages in `order`, read from the sources through one handle each.
// `keep(ref)` tells whether a page goes in as the file holds it or as a
// compressed save writes it.
template <class Keep>
void Assemble(const std::vector<std::string>& sources, const std::vector<PageRef>& order,
              const std::string& target, Keep&& keep) {
    // Every source is opened and checked before the assembler is made, so a non-TIFF source fails
    // before anything is written.
    std::vector<std::unique_ptr<SourcePages>> readers;
    for (const auto& source : sources) {
        if (!SourcePages::Takes(source)) throw std::runtime_error("不是TIFF文件：" + source);
        readers.push_back(std::make_unique<SourcePages>(source));
    }
    TiffAssembler out(target);
    const ImageSaveOptions defaults;
    for (const PageRef& ref : order) {
        // No bounds check: the order must name only documents below sources.size().
        SourcePages& reader = *readers[static_cast<std::size_t>(ref.document)];
        try {
            out.Add(keep(ref) ? reader.Read(ref.page)
                              : PageForSave(reader, ref.page, true, defaults));
        } catch (const std::exception& e) {
            // Rethrown with the source's name and page number, so the error shows which page
            // failed.
            throw std::runtime_error(sources[static_cast<std::size_t>(ref.document)] + "的第" +
                                     std::to_string(ref.page) + "页写入失败：" + e.what());
        }
        DoEvents();
    }
    // Reached only when every page was added; an exception above skips it.
    out.Commit();
}

}  // namespace

void WriteSequentialMerge(ImageInstance& image, ImageInstance& counter,
                          const std::vector<std::string>& sources, const std::string& target) {
    if (sources.size() < 2) throw std::runtime_error("合并至少需要两个文档");
    std::vector<int> counts;
    // Counting every source first means a missing or empty one fails before assembly starts.
    for (const auto& source : sources) counts.push_back(CountPages(image, counter, source));
    // The first document's pages stay as they are; the others are written
    // as a compressed save writes them.
    Assemble(sources, SequentialOrder(counts), target,
             [](const PageRef& ref) { return ref.document == 0; });
}

void WriteOddEvenMerge(ImageInstance& image, ImageInstance& counter, const std::string& oddFile,
                       const std::string& evenFile, bool backward, const std::string& target) {
    const int oddPages = CountPages(image, counter, oddFile);
    const int evenPages = CountPages(image, counter, evenFile);
    Assemble({oddFile, evenFile}, OddEvenOrder(oddPages, evenPages, backward), target,
             [](const PageRef&) { return true; });
}

}  // namespace quire
