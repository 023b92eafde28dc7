#include "scan/docops/mdlDocumentHelper.h"

#include "scan/imaging/mdlImageProcess.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"
#include "scan/store/TempFile.h"

namespace mdlDocumentHelper {
namespace {

// An instance left with an error code starts its next operation afresh.
void ReleaseIfFailed(ImageInstance& instance) {
    if (instance.ImagError() != kImagOk) instance.Release();
}

// Whether extracting the page with compression on would keep its stored
// data (a Group 4 bitonal page, or a JPEG colour page while the extract
// instance has the default JPEG factors). Then extracting, inserting and
// deleting give the same file as moving the stored page, which rewrites the
// file once instead of twice.
bool KeepsStoredData(ImageInstance& ImgControl, const std::string& sFileName, int iFromPage,
                     bool bCompress) {
    if (!bCompress) return false;
    ReleaseIfFailed(ImgControl);
    bool keeps = false;
    if (ImgControl.LoadPage(sFileName, iFromPage)) {
        const std::string stored = ImgControl.SourceCompressionName();
        const ImageSaveOptions& options = ImgControl.SaveOptions();
        keeps = (ImgControl.BitsPerPixel() == 1 && stored == "g4") ||
                (ImgControl.BitsPerPixel() > 1 && stored == "jpeg" &&
                 options.jpegLuminanceFactor == kDefaultJpegFactor &&
                 options.jpegChrominanceFactor == kDefaultJpegFactor);
    }
    ImgControl.Release();
    return keeps;
}

}  // namespace

bool InsertPage(ImageInstance& ImgInsert, const std::string& sSourceFile,
                const std::string& sDestFile, int iPageNum) {
    try {
        ReleaseIfFailed(ImgInsert);
        if (ImgInsert.InsertPage(sSourceFile, sDestFile, iPageNum) &&
            ImgInsert.ImagError() == kImagOk) {
            return true;
        }
        throw std::runtime_error(ImgInsert.ErrorDescription());
    } catch (...) {
        WriteLog("DocumentHelper-InsertPage-" + quire::DescribeCurrentException() +
                     " ImagError:" + std::to_string(ImgInsert.ImagError()),
                 quire::kScanTitle);
        ImgInsert.Release();
        return false;
    }
}

bool InsertAllPage(ImageInstance& ImgControl, ImageInstance& ImgInsert, ImageInstance& ImgPageCount,
                   const std::string& sSourceFile, const std::string& sDestFile, int iStartPage) {
    int i = 0;
    try {
        ReleaseIfFailed(ImgPageCount);
        const int count = mdlImageProcess::TifPagesCount(ImgControl, ImgInsert, sSourceFile);
        if (count < 1) throw std::runtime_error("cannot count the pages of " + sSourceFile);
        // The readable pages are gathered first, in their order, in a file of
        // this call's own beside the target; the target then takes them in
        // one replacement. A source that is the target is so read whole
        // before it changes, and a skipped page leaves no gap.
        quire::TempFile gathered(sDestFile);
        gathered.Close();
        const std::string temp = gathered.path().string();
        int pages = 0;
        for (i = 0; i < count; ++i) {
            // The first page replaces the empty file, the others append.
            if (mdlImageProcess::SaveImage(ImgControl, sSourceFile, i + 1, temp, true, 0,
                                           pages > 0)) {
                ++pages;
            }
        }
        // Skipping unreadable pages must not turn a source with no readable
        // page at all into a success.
        if (pages == 0) throw std::runtime_error("no page of " + sSourceFile + " could be read");
        ReleaseIfFailed(ImgInsert);
        if (!ImgInsert.InsertPages(temp, sDestFile, iStartPage)) {
            const std::string why = ImgInsert.ErrorDescription();
            ImgInsert.Release();
            throw std::runtime_error(why);
        }
        return true;
    } catch (...) {
        WriteLog("DocumentHelper-InsertAllPage-" + quire::DescribeCurrentException() +
                     " i:" + std::to_string(i),
                 quire::kScanTitle);
        return false;
    }
}

bool MovePage(ImageInstance& ImgControl, ImageInstance& ImgPageCount, ImageInstance& ImgInsert,
              ImageInstance& ImgDelete, const std::string& sFileName, int iFromPage, int iToPage,
              bool bCompress) {
    bool result = false;
    try {
        if (KeepsStoredData(ImgControl, sFileName, iFromPage, bCompress)) {
            ReleaseIfFailed(ImgInsert);
            if (ImgInsert.MovePage(sFileName, iFromPage, iToPage)) return true;
            WriteLog("DocumentHelper-MovePage-插入页失败" + ImgInsert.ErrorDescription(),
                     quire::kScanTitle);
            ImgInsert.Release();
            return false;
        }
        quire::TempFile extracted(sFileName);
        extracted.Close();
        const std::string temp = extracted.path().string();
        if (!mdlImageProcess::SaveImage(ImgControl, sFileName, iFromPage, temp, bCompress, 0,
                                        false)) {
            return false;
        }
        const int before = mdlImageProcess::TifPagesCount(ImgPageCount, ImgPageCount, sFileName);
        ReleaseIfFailed(ImgInsert);
        if (!ImgInsert.InsertPage(temp, sFileName, iToPage)) {
            WriteLog("DocumentHelper-MovePage-插入页失败" + ImgInsert.ErrorDescription(),
                     quire::kScanTitle);
            ImgInsert.Release();
        } else {
            const int after = mdlImageProcess::TifPagesCount(ImgPageCount, ImgPageCount, sFileName);
            // Inserting above the page pushed it one place down.
            if (iToPage < iFromPage) ++iFromPage;
            if (after > before) {
                result = DeletePage(ImgDelete, sFileName, iFromPage);
                if (!result) {
                    WriteLog("DocumentHelper-MovePage-插入成功，但删除原来页时出错",
                             quire::kScanTitle);
                }
            }
        }
    } catch (...) {
        WriteLog("DocumentHelper-MovePage-" + quire::DescribeCurrentException(), quire::kScanTitle);
        result = false;
    }
    return result;
}

bool DeletePage(ImageInstance& ImgDelete, const std::string& sFileName, int iPageNum) {
    try {
        ReleaseIfFailed(ImgDelete);
        if (ImgDelete.DeletePage(sFileName, iPageNum) && ImgDelete.ImagError() == kImagOk) {
            return true;
        }
        throw std::runtime_error(ImgDelete.ErrorDescription());
    } catch (...) {
        WriteLog("DocumentHelper-DeletePage-Err:" + quire::DescribeCurrentException() +
                     " ImgDelete.ImagError=" + std::to_string(ImgDelete.ImagError()),
                 quire::kScanTitle);
        ImgDelete.Release();
        return false;
    }
}

}  // namespace mdlDocumentHelper
