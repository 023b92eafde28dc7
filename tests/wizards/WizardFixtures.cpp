/*
 * Helpers over the batch folder and the event loop. Documents and FilesUnder read the disk and
 * sort their results, so they compare equal from run to run. WaitUntil polls its condition in 10
 * ms steps, with QTest::qWait letting events and queued signals run between checks.
 * ClickNextAndWait uses it to follow a wizard's run to its end.
 */
#include "WizardFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace wizardtest {

std::vector<std::string> BatchHome::Documents() const {
    std::vector<std::string> ids;
    // Only ".tif" files count as documents, each named by its stem.
    for (const auto& e : fs::directory_iterator(batch)) {
        if (e.path().extension() == ".tif") ids.push_back(e.path().stem().string());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::string> BatchHome::Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : host.Messages()) texts.push_back(m.text);
    return texts;
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    // done is checked before each wait, so a condition already true returns at once. Once ms has
    // passed, the result is false.
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= ms) return false;
        QTest::qWait(10);
    }
    return true;
}

void ClickNextAndWait(wizards::WizardWindow& window) {
    window.cmdNext->click();
    // A refused Next starts no run and returns straight away.
    if (window.Flow().Running()) {
        EXPECT_TRUE(WaitUntil([&] { return !window.Flow().Running(); }));
    }
}

std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

int PdfPages(const fs::path& pdf) {
    // pdfinfo's errors are dropped. A failed pipe or output without a "Pages:" line gives -1.
    const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return -1;
    char line[512];
    while (fgets(line, sizeof line, pipe.get())) {
        int pages = 0;
        if (std::sscanf(line, "Pages: %d", &pages) == 1) return pages;
    }
    return -1;
}

}  // namespace wizardtest
