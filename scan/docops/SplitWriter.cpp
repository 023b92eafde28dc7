#include "scan/docops/SplitWriter.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "scan/docops/SourcePages.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Host.h"
#include "scan/store/TempFile.h"

namespace fs = std::filesystem;

namespace quire {

int ParsePageNo(const std::string& pageNo) {
    if (pageNo.empty() || pageNo.size() > 5 ||
        pageNo.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("页码无效：" + pageNo);
    }
    const int page = std::stoi(pageNo);
    if (page < 1 || page > 32767) throw std::runtime_error("页码无效：" + pageNo);
    return page;
}

namespace {

// Image files that are no TIFF have one page, saved through the imaging
// instance.
void WriteThroughInstance(ImageInstance& image, const std::string& sourceFile,
                          const std::vector<int>& numbers, const std::string& target) {
    const int sourcePages = image.PageCount(sourceFile);
    image.Release();
    for (int n : numbers) {
        if (n > sourcePages) {
            throw std::runtime_error("源文档没有第" + std::to_string(n) + "页");
        }
    }
    TempFile work(target);
    work.Close();
    // The first save replaces the empty temporary file, the others append.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!mdlImageProcess::SaveImage(image, sourceFile, numbers[i], work.path().string(), true,
                                        0, i > 0)) {
            throw std::runtime_error("第" + std::to_string(numbers[i]) + "页写入失败");
        }
        DoEvents();
    }
    fs::rename(work.path(), target);
    work.Release();
}

}  // namespace

void WriteDocumentImage(ImageInstance& image, const std::string& sourceFile,
                        const std::vector<PagePtr>& pages, const std::string& target) {
    if (pages.empty()) throw std::runtime_error("文档没有页");
    std::vector<int> numbers;
    for (const auto& page : pages) numbers.push_back(ParsePageNo(page->PageNo));
    if (!SourcePages::Takes(sourceFile)) {
        WriteThroughInstance(image, sourceFile, numbers, target);
    } else {
        // Pages are copied as the file holds them wherever a compressed
        // save would keep them, so nothing is decoded for Group 4 and JPEG
        // pages.
        SourcePages source(sourceFile);
        TiffAssembler out(target);
        const ImageSaveOptions defaults;
        for (int n : numbers) {
            try {
                out.Add(PageForSave(source, n, true, defaults));
            } catch (const std::exception& e) {
                throw std::runtime_error("第" + std::to_string(n) + "页写入失败：" + e.what());
            }
            DoEvents();
        }
        out.Commit();
    }
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i]->PageNo = std::to_string(i + 1);
}

}  // namespace quire
