/*
 * Deletes a document's image, its index and the index backup, and picks a document name that no
 * .tif image in the document root uses yet. Each function runs inside Guarded, so a throw becomes
 * false or an empty name.
 */
#include "scan/store/DocumentFiles.h"

#include "scan/store/DocumentPaths.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"

namespace quire {

bool DeleteDocument(const DocumentPtr& objDoc) {
    return Guarded("DocumentHelper-DeleteDocument-Err:", false, [&] {
        if (!objDoc) throw std::invalid_argument("no document given");
        // Only the image deletion may show a message. The index files are removed silently, and
        // their results do not affect the answer.
        const bool deleted = FileDelete(GetDocumentImageFullPath(objDoc), true);
        const std::string index = GetDocumentTifDBFullPath(objDoc);
        FileDelete(index, false);
        FileDelete(index + "bak", false);
        return deleted;
    });
}

bool DeleteDocumentForDocumentID(const std::string& sDocumentID) {
    return Guarded("DocumentHelper-DeleteDocumentEx-Err:", false, [&] {
        // This always targets the .tif image, whatever the document's type. When the image cannot
        // be deleted, the index files are left in place.
        if (!FileDelete(GetImageFullPath(sDocumentID), true)) return false;
        const std::string index = GetTifDBFullPath(sDocumentID);
        FileDelete(index, true);
        FileDelete(index + "bak", true);
        return true;
    });
}

std::string MakeOnlyOneFileName(const std::string& sDocumentID, int iStartIndex) {
    return Guarded("DocumentHelper-MakeOnlyOneFileName-", std::string(), [&] {
        if (!FileExist(GetFullPathForExt(sDocumentID, "tif"))) return sDocumentID;
        // With A.tif present and A_2.tif absent, the answer for "A" is "A_2". Only .tif images are
        // checked, not other extensions or indexes.
        for (int n = iStartIndex; n <= 1000; ++n) {
            const std::string candidate = sDocumentID + "_" + std::to_string(n);
            if (!FileExist(GetFullPathForExt(candidate, "tif"))) return candidate;
        }
        return std::string();
    });
}

}  // namespace quire
