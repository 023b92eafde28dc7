#pragma once
// What the workstation tests share: a temporary home with the scripted host
// installed and the batch root set, and small real TIFF documents.

#include <QString>
#include <filesystem>
#include <ostream>
#include <string>

class QWidget;

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include "desk/DeskGlobals.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace desk::test {

// Types text as the operator does: ASCII through key clicks, anything else
// committed by the input method, as Chinese text arrives.
void TypeText(QWidget* widget, const QString& text);

// Writes a bitonal TIFF of `pages` pages.
void WriteTiff(const std::filesystem::path& path, int pages);

struct DeskHome {
    quire::test::TempHome home;
    quire::test::ScriptedHost host;
    std::filesystem::path root = home / "Batchs";

    // The home holds the shipped scanner configuration, as a first start
    // leaves it: the scan view reads its profiles from there.
    DeskHome() {
        std::filesystem::copy_file(QUIRE_BIN_DIR "/ScannerConfig.xml", home / "ScannerConfig.xml");
        DeskGlobals::SetBatchRoot(root.string());
        DeskGlobals::SetCurrentBatch("");
    }
    ~DeskHome() { DeskGlobals::SetCurrentBatch(""); }

    // Every file and folder under the home, relative to it, sorted.
    std::string Tree() const;
};

}  // namespace desk::test
