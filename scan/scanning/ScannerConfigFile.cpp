#include "scan/scanning/ScannerConfigFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "scan/imaging/AtomicFile.h"
#include "scan/store/TempFile.h"

namespace quire {

namespace fs = std::filesystem;

namespace {

// Line ends stay as the file has them (no parse_eol).
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_comments |
                                   pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                                   pugi::parse_ws_pcdata;

// Where the root element starts and ends in a file of an 8-bit encoding:
// the text around it (byte order mark, declaration, comments, the line ends
// between them) is kept byte for byte. Empty when it cannot be told.
std::optional<std::pair<size_t, size_t>> RootSpan(const std::string& bytes,
                                                  const std::string& rootName) {
    size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (;;) {
        at = bytes.find('<', at);
        if (at == std::string::npos || at + 1 >= bytes.size()) return std::nullopt;
        const char next = bytes[at + 1];
        if (next == '?') {
            at = bytes.find("?>", at);
        } else if (bytes.compare(at, 4, "<!--") == 0) {
            at = bytes.find("-->", at);
        } else if (next == '!') {
            at = bytes.find('>', at);
        } else {
            break;
        }
        if (at == std::string::npos) return std::nullopt;
    }
    if (bytes.compare(at + 1, rootName.size(), rootName) != 0) return std::nullopt;
    const size_t close = bytes.rfind("</" + rootName);
    if (close == std::string::npos || close < at) return std::nullopt;
    const size_t end = bytes.find('>', close);
    if (end == std::string::npos) return std::nullopt;
    return std::pair{at, end + 1};
}

bool StartsWithByteOrderMark(const std::string& bytes) {
    static const char* const marks[] = {"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE"};
    for (const char* mark : marks) {
        if (bytes.compare(0, std::strlen(mark), mark) == 0) return true;
    }
    return false;
}

// The depth of an element below the document.
int Depth(pugi::xml_node node) {
    int depth = 0;
    for (auto n = node.parent(); n && n.type() != pugi::node_document; n = n.parent()) ++depth;
    return depth;
}

// One level of indentation as the file writes it: taken from the
// whitespace before the root's first element, a tab when there is none.
std::string IndentUnit(pugi::xml_node anyNode) {
    auto root = anyNode.root().first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    for (auto child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_pcdata) continue;
        std::string text = child.value();
        auto newline = text.rfind('\n');
        if (newline != std::string::npos && newline + 1 < text.size())
            return text.substr(newline + 1);
    }
    return "\t";
}

std::string Indentation(pugi::xml_node parent, int depth) {
    std::string unit = IndentUnit(parent), text = "\n";
    for (int i = 0; i < depth; ++i) text += unit;
    return text;
}

bool IsBlankText(pugi::xml_node node) {
    if (node.type() != pugi::node_pcdata) return false;
    std::string text = node.value();
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

ScannerConfigFile::ScannerConfigFile(fs::path file) : file_(std::move(file)) {}

ScannerConfigFile::State ScannerConfigFile::Load() {
    dom_.reset();
    std::error_code ec;
    if (!fs::is_regular_file(file_, ec)) return state_ = State::Missing;
    std::ifstream in(file_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return state_ = State::Damaged;
    auto result = dom_.load_buffer(bytes.data(), bytes.size(), kParseOptions);
    if (!result || !dom_.document_element()) {
        dom_.reset();
        return state_ = State::Damaged;
    }
    encoding_ = result.encoding;
    byteOrderMark_ = StartsWithByteOrderMark(bytes);
    prolog_.reset();
    if (encoding_ == pugi::encoding_utf8 || encoding_ == pugi::encoding_latin1) {
        if (auto span = RootSpan(bytes, dom_.document_element().name())) {
            prolog_ = bytes.substr(0, span->first);
            epilog_ = bytes.substr(span->second);
        }
    }
    return state_ = State::Loaded;
}

pugi::xml_node ScannerConfigFile::Root() const {
    auto root = dom_.document_element();
    return std::string(root.name()) == "Setting" ? root : pugi::xml_node();
}

pugi::xml_node ScannerConfigFile::ScannerOptions() const {
    return Root().child("Scanners").child("Scanner");
}

fs::path ScannerConfigFile::BackupFile() const {
    fs::path backup = file_;
    backup += ".bak";
    return backup;
}

void ScannerConfigFile::Save() {
    if (state_ != State::Loaded)
        throw std::runtime_error("the configuration was not read, so it is not written");
    std::ostringstream text;
    if (prolog_) {
        text << *prolog_;
        dom_.document_element().print(text, "", pugi::format_raw, encoding_);
        text << epilog_;
    } else {
        unsigned flags = pugi::format_raw | (byteOrderMark_ ? pugi::format_write_bom : 0u);
        // A file without a declaration gets none.
        bool hasDeclaration = false;
        for (auto node = dom_.first_child(); node; node = node.next_sibling())
            hasDeclaration |= node.type() == pugi::node_declaration;
        if (!hasDeclaration) flags |= pugi::format_no_declaration;
        dom_.save(text, "", flags, encoding_);
    }
    const std::string bytes = text.str();

    imaging::AtomicFile replacement(file_);
    replacement.Write(bytes.data(), bytes.size());
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    if (::stat(file_.c_str(), &old) == 0) ::fchmod(replacement.fd(), old.st_mode & 07777);

    // The version being replaced stays reachable as the backup: a second
    // name for the same file, made under a unique name and renamed into
    // place, so an older backup is only ever replaced by a complete one.
    TempFile backupName(BackupFile(), "", false);
    backupName.Close();
    ::unlink(backupName.path().c_str());
    if (::link(file_.c_str(), backupName.path().c_str()) != 0) {
        std::error_code ec;
        fs::copy_file(file_, backupName.path(), fs::copy_options::overwrite_existing, ec);
        if (ec) throw std::system_error(ec, "cannot keep a backup of " + file_.string());
    }
    backupName.RenameOver(BackupFile());
    replacement.Commit();
}

pugi::xml_node AppendIndentedChild(pugi::xml_node parent, const std::string& name) {
    const int depth = Depth(parent) + 1;
    // The whitespace before the parent's end tag moves behind the new child.
    auto last = parent.last_child();
    pugi::xml_node child;
    if (last && IsBlankText(last)) {
        last.set_value(Indentation(parent, depth).c_str());
        child = parent.append_child(name.c_str());
    } else {
        parent.append_child(pugi::node_pcdata).set_value(Indentation(parent, depth).c_str());
        child = parent.append_child(name.c_str());
    }
    parent.append_child(pugi::node_pcdata).set_value(Indentation(parent, depth - 1).c_str());
    return child;
}

void RemoveIndentedChild(pugi::xml_node parent, pugi::xml_node child) {
    auto before = child.previous_sibling();
    if (before && IsBlankText(before)) parent.remove_child(before);
    parent.remove_child(child);
}

}  // namespace quire
