#include "scan/docops/MergeWriter.h"

#include <filesystem>
#include <stdexcept>

#include "scan/docops/PageOrder.h"
#include "scan/docops/SplitWriter.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Host.h"

namespace fs = std::filesystem;

namespace quire {
namespace {

// Removes the work file unless the merge reached its end.
class WorkFile {
  public:
    explicit WorkFile(std::string path) : path_(std::move(path)) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    ~WorkFile() {
        std::error_code ec;
        if (!kept_) fs::remove(path_, ec);
    }
    const std::string& path() const { return path_; }
    void MoveTo(const std::string& target) {
        fs::rename(path_, target);
        kept_ = true;
    }

  private:
    std::string path_;
    bool kept_ = false;
};

int CountPages(ImageInstance& image, ImageInstance& counter, const std::string& file) {
    if (!fs::is_regular_file(file)) throw std::runtime_error("文档不存在：" + file);
    const int pages = mdlImageProcess::TifPagesCount(image, counter, file);
    image.Release();
    counter.Release();
    return pages;
}

// Appends page `page` of `source` keeping its encoding: pages held as
// Group 4 or JPEG data are copied as they are, any other page is written
// uncompressed so that no pixel changes.
void AppendPageAsItIs(ImageInstance& image, const std::string& source, int page,
                      const std::string& target, bool append) {
    if (!image.LoadPage(source, page)) {
        const std::string why = image.ErrorDescription();
        image.Release();
        throw std::runtime_error("第" + std::to_string(page) + "页读取失败：" + why);
    }
    const std::string encoding = image.SourceCompressionName();
    const bool compressed = encoding == "g4" || encoding == "jpeg";
    if (!mdlImageProcess::SaveImageEx2(image, target, compressed, append) ||
        image.ImagError() != kImagOk) {
        const std::string why = image.ErrorDescription();
        image.Release();
        throw std::runtime_error("第" + std::to_string(page) + "页写入失败：" + why);
    }
    image.Release();
}

}  // namespace

void WriteSequentialMerge(ImageInstance& image, ImageInstance& counter,
                          const std::vector<std::string>& sources, const std::string& target) {
    if (sources.size() < 2) throw std::runtime_error("合并至少需要两个文档");
    std::vector<int> counts;
    for (const auto& source : sources) counts.push_back(CountPages(image, counter, source));
    WorkFile work(WorkFileFor(target));
    if (!FileCopy(sources[0], work.path())) {
        throw std::runtime_error("cannot copy " + sources[0]);
    }
    std::vector<int> furtherCounts(counts.begin() + 1, counts.end());
    for (const PageRef& ref : SequentialOrder(furtherCounts)) {
        const std::string& source = sources[static_cast<std::size_t>(ref.document) + 1];
        if (!mdlImageProcess::SaveImage(image, source, ref.page, work.path(), true, 0, true)) {
            throw std::runtime_error(source + "的第" + std::to_string(ref.page) + "页写入失败");
        }
        DoEvents();
    }
    work.MoveTo(target);
}

void WriteOddEvenMerge(ImageInstance& image, ImageInstance& counter, const std::string& oddFile,
                       const std::string& evenFile, bool backward, const std::string& target) {
    const int oddPages = CountPages(image, counter, oddFile);
    const int evenPages = CountPages(image, counter, evenFile);
    WorkFile work(WorkFileFor(target));
    bool first = true;
    for (const PageRef& ref : OddEvenOrder(oddPages, evenPages, backward)) {
        AppendPageAsItIs(image, ref.document == 0 ? oddFile : evenFile, ref.page, work.path(),
                         !first);
        first = false;
        DoEvents();
    }
    work.MoveTo(target);
}

}  // namespace quire
