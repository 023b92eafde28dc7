#pragma once
// ScannerConfig.xml as the two configuration dialogs edit it: the whole
// document is loaded, the dialog changes the elements it owns, and the
// document is written back. Everything else in the file (other elements,
// comments, whitespace, element order, the declaration and the encoding)
// comes back as it was read: the text before and after the root element
// byte for byte, and inside it every comment, entity and character reference
// and line end as written (elements the dialogs add take the file's line
// ends).
//
// The file is read and written in the encoding its declaration names
// (UTF-8 when none; GB2312, GBK, GB18030, ISO-8859-1 and any other the
// system's iconv knows). A save whose text the encoding cannot hold is
// refused; no character is ever replaced.
//
// A save never leaves a half-written file: the new text goes to a unique
// temporary file beside the configuration, is flushed and renamed over it,
// and a copy of the version it replaces stays as "<file>.bak". A
// configuration reached through a symbolic link is written through it: the
// file the link names is replaced and its backup made beside it.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

namespace quire {

// A save the operator must hear about, in the operator's words: a character
// the file's encoding cannot hold, or a value that is no number.
struct ConfigSaveRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file's text in UTF-8 and the encoding its declaration names (empty for
// UTF-8 or no declaration). nullopt when the file cannot be read, names an
// encoding the system does not know, or holds bytes that are not of it.
// UTF-16 and UTF-32 files are given as read, for the XML reader to detect.
struct ConfigText {
    std::string text;
    std::string encoding;
};
std::optional<ConfigText> ReadConfigText(const std::filesystem::path& file);

// `text` (UTF-8) in `encoding`. Throws ConfigSaveRefused naming the first
// character the encoding cannot hold.
std::string EncodeConfigText(const std::string& text, const std::string& encoding);

class ScannerConfigFile {
  public:
    enum class State { Loaded, Missing, Damaged };

    explicit ScannerConfigFile(std::filesystem::path file);

    // Reads the file. Damaged: it cannot be read or parsed, or has no root
    // element; the document is then empty and Save refuses to write.
    State Load();
    State LoadState() const { return state_; }

    pugi::xml_document& Dom() { return dom_; }
    // The root element `Setting`; empty when the document has none.
    pugi::xml_node Root() const;
    // Setting/Scanners/Scanner, empty when missing.
    pugi::xml_node ScannerOptions() const;

    // Writes the document over the file, keeping the replaced version as
    // BackupFile(). Throws std::exception when the document was not loaded
    // or the file cannot be written; the file is then as it was.
    void Save();

    const std::filesystem::path& File() const { return file_; }
    std::filesystem::path BackupFile() const;

  private:
    std::filesystem::path file_;
    pugi::xml_document dom_;
    pugi::xml_encoding encoding_ = pugi::encoding_utf8;
    std::string declaredEncoding_;  // converted through iconv when not empty
    bool byteOrderMark_ = false;
    // The file's bytes before and after the root element, when known.
    std::optional<std::string> prolog_;
    std::string epilog_;
    State state_ = State::Missing;
};

// The whitespace that puts `child` on a line of its own at the depth of its
// siblings (a tab or the indentation the file already uses per level), for
// elements the dialogs add.
pugi::xml_node AppendIndentedChild(pugi::xml_node parent, const std::string& name);
// Removes `child` with the whitespace that put it on its own line.
void RemoveIndentedChild(pugi::xml_node parent, pugi::xml_node child);

}  // namespace quire
