#include "scan/store/DocumentIndex.h"

#include <sstream>
#include <stdexcept>

#include "scan/store/DocumentPaths.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"
#include "scan/store/PageHelper.h"

namespace quire {
namespace {

constexpr unsigned kIndexFormat = pugi::format_raw | pugi::format_no_declaration;

pugi::xml_document BuildIndex(const Document& document) {
    pugi::xml_document xml;
    pugi::xml_node root = xml.append_child("Document");
    for (int i = 1; i <= document.PageCount(); ++i) {
        const auto node = document.GetPage(i)->PageNode();
        if (!node)
            throw std::runtime_error("cannot build the element of page " + std::to_string(i));
        root.append_copy(node->first_child());
    }
    return xml;
}

}  // namespace

std::string DocumentIndexXml(const Document& document) {
    std::ostringstream text;
    BuildIndex(document).save(text, "", kIndexFormat, pugi::encoding_utf8);
    return text.str();
}

DocumentPtr GetDocumentForTifDB(const std::string& sDocumentID) {
    return Guarded("DocumentHelper-GetDocumentForTifDB-", DocumentPtr(), [&] {
        auto document = std::make_shared<Document>();
        document->DocumentID = sDocumentID;
        const std::string path = GetTifDBFullPath(sDocumentID);
        if (!FileExist(path)) return DocumentPtr();
        pugi::xml_document xml;
        if (!xml.load_file(path.c_str())) return document;
        const auto helper = SharedPageHelper();
        for (const pugi::xml_node& element : xml.child("Document").children("Page")) {
            PagePtr page = helper->GetPageObject(element);
            if (!page) continue;
            if (!document->AddPage(page)) {
                throw std::runtime_error("page " + page->PageNo + " is listed twice in " + path);
            }
        }
        return document;
    });
}

bool SaveDocumentToTifDB(const DocumentPtr& objDoc) {
    std::string backup;
    std::string path;
    try {
        if (!objDoc) throw std::invalid_argument("no document given");
        const pugi::xml_document xml = BuildIndex(*objDoc);
        path = GetDocumentTifDBFullPath(objDoc);
        backup = path + "bak";
        // A document that never had an index has nothing to move aside; the
        // failed move logs its own line and the save goes on.
        if (RenameFile(path, backup)) FileDelete(path, false);
        if (!xml.save_file(path.c_str(), "", kIndexFormat, pugi::encoding_utf8)) {
            throw std::runtime_error("cannot write " + path);
        }
        if (FileExist(path)) {
            FileDelete(backup, false);
        } else {
            RenameFile(backup, path);
        }
        return true;
    } catch (...) {
        const std::string description = DescribeCurrentException();
        if (!backup.empty() && FileExist(backup)) RenameFile(backup, path);
        WriteLog("DocumentHelper-SaveDocumentToTifDB-" + description, kScanTitle);
        return false;
    }
}

}  // namespace quire
