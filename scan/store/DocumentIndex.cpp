/*
 * Converts between a Document and its index file. Writing builds an XML tree under a Document
 * root, copies in each page's element, serialises it raw and hands the text to ReplaceFileContent.
 * Reading parses the file and turns each Page child into a page through the shared page helper.
 * Each page is appended with AddPage, so it is keyed by its PageNo.
 */
#include "scan/store/DocumentIndex.h"

#include <sstream>
#include <stdexcept>

#include "scan/store/DocumentPaths.h"
#include "scan/store/FileHelpers.h"
#include "scan/store/Guard.h"
#include "scan/store/PageHelper.h"

namespace quire {
namespace {

// Raw output has no indentation or newlines, and no XML declaration is written.
constexpr unsigned kIndexFormat = pugi::format_raw | pugi::format_no_declaration;

pugi::xml_document BuildIndex(const Document& document) {
    pugi::xml_document xml;
    pugi::xml_node root = xml.append_child("Document");
    for (int i = 1; i <= document.PageCount(); ++i) {
        // Only the first child of the node that PageNode returns is copied under the root, and a
        // null node throws.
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
        // A missing index yields null. A file that fails to parse yields the pageless document
        // made above.
        if (!FileExist(path)) return DocumentPtr();
        pugi::xml_document xml;
        if (!xml.load_file(path.c_str())) return document;
        const auto helper = SharedPageHelper();
        // Elements are read in file order, so page positions follow the index. Children other than
        // Page are ignored.
        for (const pugi::xml_node& element : xml.child("Document").children("Page")) {
            PagePtr page = helper->GetPageObject(element);
            if (!page) continue;
            // A page that AddPage rejects, such as one with a PageNo already keyed, makes the
            // whole read return null instead of a partial document.
            if (!document->AddPage(page)) {
                throw std::runtime_error("page " + page->PageNo + " is listed twice in " + path);
            }
        }
        return document;
    });
}

bool SaveDocumentToTifDB(const DocumentPtr& objDoc) {
    return Guarded("DocumentHelper-SaveDocumentToTifDB-", false, [&] {
        if (!objDoc) throw std::invalid_argument("no document given");
        // The new index replaces the old one in one rename, through a work
        // file of its own: a failed or interrupted save leaves the old index,
        // and two saves at once never share a file.
        ReplaceFileContent(GetDocumentTifDBFullPath(objDoc), DocumentIndexXml(*objDoc));
        return true;
    });
}

}  // namespace quire
