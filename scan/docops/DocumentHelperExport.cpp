// DocumentHelper: saving documents for export, converting a file to PDF and
// first-page thumbnails.

#include "scan/docops/DocumentHelper.h"
#include "scan/docops/ExportWriter.h"
#include "scan/store/DocumentPaths.h"
#include "scan/store/Guard.h"

bool DocumentHelper::SaveAsDocument(const std::string& DocumentID, int SaveFileType,
                                    bool IsPageFile, int CompressionType, int CompressionRatios,
                                    const std::string& SavePath, const std::string& SubFolderType,
                                    const std::string& NewDocumentID) {
    ReleaseAllInstances();
    return quire::Guarded("DocumentHelper-SaveAsDocument-", false, [&] {
        quire::ExportRequest request;
        request.SaveFileType = SaveFileType;
        request.IsPageFile = IsPageFile;
        request.CompressionType = CompressionType;
        request.CompressionRatios = CompressionRatios;
        request.SavePath = SavePath;
        request.SubFolderType = SubFolderType;
        request.NewDocumentID = NewDocumentID;
        request.Pdf = PdfOutput;
        // The document is located by its identifier's image path, and the request bundles every
        // save option, the PDF options included.
        quire::ExportDocumentFiles(ImgControl, ImgMerge, quire::GetImageFullPath(DocumentID),
                                   request);
        // The result is true only when ExportDocumentFiles returns without throwing; any failure
        // is logged by Guarded and becomes false.
        return true;
    });
}

bool DocumentHelper::SaveAsPDF(const std::string& SourceImage, int CompressionType,
                               int CompressionRatios, const std::string& SavePDFPath) {
    ReleaseAllInstances();
    return quire::Guarded("DocumentHelper-SaveAsPDF-", false, [&] {
        // Only CompressionType 0 sets the flag; every other value clears it.
        quire::ExportPdf(ImgControl, ImgMerge, SourceImage, CompressionType == 0, CompressionRatios,
                         SavePDFPath);
        return true;
    });
}

bool DocumentHelper::CreateThumbnailImage(const std::string& sFilePath, int ImageThumbSize) {
    ReleaseAllInstances();
    bool written = false;
    // Every exception is swallowed here, so the result says only whether the thumbnail was
    // written.
    try {
        quire::WriteThumbnail(ImgControl, ImgCrop, sFilePath, ImageThumbSize);
        written = true;
    } catch (...) {
    }
    // Both instances used are released on the success and the failure path alike.
    ImgControl.Release();
    ImgCrop.Release();
    return written;
}
