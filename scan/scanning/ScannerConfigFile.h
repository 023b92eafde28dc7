#pragma once
// ScannerConfig.xml as the two configuration dialogs edit it: the whole
// document is loaded, the dialog changes the elements it owns, and the
// document is written back. Everything else in the file (other elements,
// comments, whitespace, element order, the declaration and the encoding)
// comes back as it was read.
//
// A save never leaves a half-written file: the new text goes to a unique
// temporary file beside the configuration, is flushed and renamed over it,
// and the version it replaces stays as "<file>.bak".

#include <filesystem>
#include <optional>
#include <string>

#include <pugixml.hpp>

namespace quire {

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
