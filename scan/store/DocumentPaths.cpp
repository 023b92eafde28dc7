/*
 * Builds every path by joining the document root, "/", the identifier and an extension, without
 * checking any part, so an empty root gives "/id.ext". The index path always ends in "tif.db",
 * while the image path follows DocType. Root "/b", id "D1" and DocType "TIF" give "/b/D1.TIF" and
 * "/b/D1.tif.db".
 */
#include "scan/store/DocumentPaths.h"

#include "scan/store/DocumentRoot.h"

namespace quire {

std::string GetFullPathForExt(const std::string& sDocumentID, const std::string& sExt) {
    return GetDocumentRoot() + "/" + sDocumentID + "." + sExt;
}

std::string GetImageFullPath(const std::string& sDocumentID) {
    return GetFullPathForExt(sDocumentID, "tif");
}

std::string GetTifDBFullPath(const std::string& sDocumentID) {
    return GetFullPathForExt(sDocumentID, "tif.db");
}

std::string GetDocumentTifDBFullPath(const DocumentPtr& objDoc) {
    return objDoc ? GetTifDBFullPath(objDoc->DocumentID) : std::string();
}

std::string GetDocumentImageFullPath(const DocumentPtr& objDoc) {
    if (!objDoc) return {};
    return GetFullPathForExt(objDoc->DocumentID, objDoc->DocType.empty() ? "tif" : objDoc->DocType);
}

}  // namespace quire
