#pragma once
// What the wizard tests share: a temporary home holding one open batch "B"
// (batch root, document root and the scripted host set), and waiting for a
// wizard's run while its window keeps answering.

#include <QPushButton>
#include <QString>
#include <QTest>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "desk/DeskGlobals.h"
#include "desk/wizards/WizardWindow.h"
#include "scan/store/DocumentRoot.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace wizardtest {

namespace fs = std::filesystem;

struct BatchHome {
    quire::test::TempHome home;
    quire::test::ScriptedHost host;
    fs::path root = home / "Batchs";
    fs::path batch = root / "B";

    BatchHome() {
        fs::create_directories(batch);
        DeskGlobals::SetBatchRoot(root.string());
        DeskGlobals::SetCurrentBatch(batch.string());
        quire::SetDocumentRoot(batch.string());
    }
    ~BatchHome() {
        DeskGlobals::SetCurrentBatch("");
        quire::SetDocumentRoot("");
    }

    fs::path Doc(const std::string& id) const { return batch / (id + ".tif"); }
    // The batch's documents by name, sorted.
    std::vector<std::string> Documents() const;
    // Message texts shown so far.
    std::vector<std::string> Texts() const;
};

// Lets events run until `done` holds; false after `ms` milliseconds.
bool WaitUntil(const std::function<bool()>& done, int ms = 60000);

// Clicks "下一步 >" and, when that started a run, waits until it ended.
void ClickNextAndWait(wizards::WizardWindow& window);

// Every regular file under `folder`, relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& folder);

// Pages of a PDF file by pdfinfo; -1 when it cannot be read.
int PdfPages(const fs::path& pdf);

}  // namespace wizardtest
