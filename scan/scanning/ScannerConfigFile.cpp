#include "scan/scanning/ScannerConfigFile.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>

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

// Line ends stay as the file has them (no parse_eol), and references stay
// as written (no parse_escapes): an entity the reader does not know would
// otherwise come back as "&amp;name;". Texts are written back unescaped, so
// whatever the dialogs put in escapes itself (EscapedText).
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_eol & ~pugi::parse_escapes) |
                                   pugi::parse_comments | pugi::parse_declaration |
                                   pugi::parse_doctype | pugi::parse_pi | pugi::parse_ws_pcdata;
constexpr unsigned kFormatOptions = pugi::format_raw | pugi::format_no_escapes;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The encoding named by the declaration of an ASCII-compatible file, as
// written; empty when there is none.
std::string DeclaredEncoding(const std::string& bytes) {
    const size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.compare(start, 5, "<?xml") != 0) return "";
    const size_t end = bytes.find("?>", start);
    if (end == std::string::npos) return "";
    const std::string declaration = bytes.substr(start, end - start);
    size_t at = declaration.find("encoding");
    if (at == std::string::npos) return "";
    at = declaration.find('=', at);
    if (at == std::string::npos) return "";
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || (declaration[at] != '"' && declaration[at] != '\'')) return "";
    const size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string::npos) return "";
    return declaration.substr(at + 1, close - at - 1);
}

bool IsUnicodeName(const std::string& encoding) {
    const std::string name = Upper(encoding);
    return name.empty() || name == "UTF-8" || name == "UTF8" || name.starts_with("UTF-16") ||
           name.starts_with("UTF-32") || name.starts_with("UCS");
}

struct IconvDeleter {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Converts the whole text; throws std::range_error with the offset of the
// first input it cannot convert, std::invalid_argument for an unknown
// encoding.
std::string Convert(const std::string& in, const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("unknown encoding " + from + " -> " + to);
    std::unique_ptr<void, IconvDeleter> handle(cd);
    std::string out(in.size() * 2 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        throw std::range_error(std::to_string(inPtr - in.data()));
    }
    // A stateful encoding ends its last shift sequence.
    for (;;) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1)) {
            used = out.size() - outLeft;
            break;
        }
        if (errno != E2BIG) throw std::range_error(std::to_string(in.size()));
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

// The UTF-8 character starting at `at`.
std::string CharacterAt(const std::string& text, size_t at) {
    if (at >= text.size()) return "";
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return text.substr(at, length);
}

// Where a markup construct starting at `at` ends (one past it), or npos.
size_t SkipConstruct(const std::string& text, size_t at) {
    auto after = [&](const char* close) {
        const size_t found = text.find(close, at);
        return found == std::string::npos ? found : found + std::strlen(close);
    };
    if (text.compare(at, 4, "<!--") == 0) return after("-->");
    if (text.compare(at, 9, "<![CDATA[") == 0) return after("]]>");
    if (text.compare(at, 2, "<?") == 0) return after("?>");
    return after(">");
}

// One past the '>' of the tag starting at `at`, stepping over quoted
// values; npos when the tag does not end.
size_t TagEnd(const std::string& text, size_t at) {
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string::npos;
}

// One past the end tag that closes the element starting at `at`, found by
// following the markup (a "</Setting" inside a comment after the root is
// no end tag); npos when the element does not close.
size_t ElementEnd(const std::string& text, size_t at) {
    int depth = 0;
    size_t pos = at;
    for (;;) {
        pos = text.find('<', pos);
        if (pos == std::string::npos || pos + 1 >= text.size()) return std::string::npos;
        const char next = text[pos + 1];
        if (next == '!' || next == '?') {
            pos = SkipConstruct(text, pos);
        } else if (next == '/') {
            pos = TagEnd(text, pos);
            if (pos == std::string::npos) return pos;
            if (--depth == 0) return pos;
        } else {
            const size_t end = TagEnd(text, pos);
            if (end == std::string::npos) return end;
            const bool empty = text[end - 2] == '/';
            if (!empty) ++depth;
            pos = end;
            if (empty && depth == 0) return pos;
        }
        if (pos == std::string::npos) return pos;
    }
}

// Where the root element starts and ends in the file's text: the text
// around it (byte order mark, declaration, comments, the line ends between
// them) is kept as it is. Empty when it cannot be told.
std::optional<std::pair<size_t, size_t>> RootSpan(const std::string& bytes,
                                                  const std::string& rootName) {
    size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (;;) {
        at = bytes.find('<', at);
        if (at == std::string::npos || at + 1 >= bytes.size()) return std::nullopt;
        const char next = bytes[at + 1];
        if (next != '?' && next != '!') break;
        at = SkipConstruct(bytes, at);
        if (at == std::string::npos) return std::nullopt;
    }
    if (bytes.compare(at + 1, rootName.size(), rootName) != 0) return std::nullopt;
    const size_t end = ElementEnd(bytes, at);
    if (end == std::string::npos) return std::nullopt;
    return std::pair{at, end};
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

// The line end the file uses between the root's children.
std::string LineEnd(pugi::xml_node anyNode) {
    auto root = anyNode.root().first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    for (auto child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata && std::strstr(child.value(), "\r\n")) return "\r\n";
    }
    return "\n";
}

std::string Indentation(pugi::xml_node parent, int depth) {
    std::string unit = IndentUnit(parent), text = LineEnd(parent);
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

std::optional<ConfigText> ReadConfigText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    ConfigText read;
    const std::string declared = DeclaredEncoding(bytes);
    if (IsUnicodeName(declared)) {
        read.text = std::move(bytes);
        return read;
    }
    try {
        read.text = Convert(bytes, "UTF-8", declared);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    read.encoding = declared;
    return read;
}

std::string EncodeConfigText(const std::string& text, const std::string& encoding) {
    if (encoding.empty()) return text;
    try {
        return Convert(text, encoding, "UTF-8");
    } catch (const std::range_error& e) {
        const std::string character = CharacterAt(text, std::stoul(e.what()));
        throw ConfigSaveRefused("字符“" + character + "”无法用配置文件的编码（" + encoding +
                                "）保存，配置没有保存。");
    } catch (const std::invalid_argument&) {
        throw ConfigSaveRefused("系统不认识配置文件的编码（" + encoding + "），配置没有保存。");
    }
}

ScannerConfigFile::State ScannerConfigFile::Load() {
    dom_.reset();
    declaredEncoding_.clear();
    std::error_code ec;
    if (!fs::is_regular_file(file_, ec)) return state_ = State::Missing;
    auto read = ReadConfigText(file_);
    if (!read) return state_ = State::Damaged;
    const std::string& bytes = read->text;
    const bool converted = !read->encoding.empty();
    auto result = dom_.load_buffer(bytes.data(), bytes.size(), kParseOptions,
                                   converted ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!result || !dom_.document_element()) {
        dom_.reset();
        return state_ = State::Damaged;
    }
    encoding_ = result.encoding;
    declaredEncoding_ = read->encoding;
    byteOrderMark_ = StartsWithByteOrderMark(bytes);
    prolog_.reset();
    if (encoding_ == pugi::encoding_utf8) {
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

namespace {

// The file a save replaces: the one a symbolic link names, not the link.
fs::path RealFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_symlink(file, ec)) return file;
    const fs::path real = fs::canonical(file, ec);
    if (ec) throw std::system_error(ec, "cannot follow the link " + file.string());
    return real;
}

}  // namespace

fs::path ScannerConfigFile::BackupFile() const {
    fs::path backup = RealFile(file_);
    backup += ".bak";
    return backup;
}

void ScannerConfigFile::Save() {
    if (state_ != State::Loaded)
        throw std::runtime_error("the configuration was not read, so it is not written");
    std::ostringstream text;
    if (prolog_) {
        text << *prolog_;
        dom_.document_element().print(text, "", kFormatOptions, pugi::encoding_utf8);
        text << epilog_;
    } else {
        unsigned flags = kFormatOptions | (byteOrderMark_ ? pugi::format_write_bom : 0u);
        // A file without a declaration gets none.
        bool hasDeclaration = false;
        for (auto node = dom_.first_child(); node; node = node.next_sibling())
            hasDeclaration |= node.type() == pugi::node_declaration;
        if (!hasDeclaration) flags |= pugi::format_no_declaration;
        dom_.save(text, "", flags, encoding_);
    }
    const std::string bytes = EncodeConfigText(text.str(), declaredEncoding_);

    const fs::path real = RealFile(file_);
    imaging::AtomicFile replacement(real);
    replacement.Write(bytes.data(), bytes.size());
    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    if (::stat(real.c_str(), &old) == 0) ::fchmod(replacement.fd(), old.st_mode & 07777);

    // The version being replaced stays as the backup: a copy of its own,
    // made under a unique name and renamed into place, so an older backup is
    // only ever replaced by a complete one.
    const fs::path backup = BackupFile();
    TempFile backupName(backup, "", false);
    backupName.Close();
    std::error_code ec;
    fs::copy_file(real, backupName.path(), fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::system_error(ec, "cannot keep a backup of " + real.string());
    backupName.RenameOver(backup);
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
