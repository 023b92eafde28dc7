// The settings reader on a fuzzed data.ini: the export settings as the
// wizard loads them (defaults written back), then read again, which must
// give the same settings.

#include "fuzz/FuzzSupport.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/IniFile.h"

namespace {

bool Same(const quire::CommitSettings& a, const quire::CommitSettings& b) {
    return a.SaveFileType == b.SaveFileType && a.SaveType == b.SaveType &&
           a.CompressionType == b.CompressionType && a.CompressionRatios == b.CompressionRatios &&
           a.ReNameType == b.ReNameType && a.ReNameFormat == b.ReNameFormat &&
           a.SubFolderType == b.SubFolderType && a.SavePath == b.SavePath &&
           a.IsDeleteBatch == b.IsDeleteBatch && a.IsCreateBatchName == b.IsCreateBatchName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = (quire::fuzz::FuzzFolder() / "data.ini").string();
    quire::fuzz::WriteBytes(file, data, size);
    quire::CommitSettings first;
    try {
        first = quire::LoadCommitSettings(file);
    } catch (const quire::IniError&) {
        return 0;
    }
    const quire::CommitSettings second = quire::LoadCommitSettings(file, false);
    if (!Same(first, second)) quire::fuzz::Fail("the settings changed on the second read");
    // A value set is the value read back, and every other key keeps its own.
    quire::IniFile ini(file);
    const auto savePath = ini.Get(quire::kCommitSection, "SavePath");
    ini.Set("Fuzz", "Key", "value");
    ini.Save();
    const quire::IniFile reread(file);
    if (reread.Get("Fuzz", "Key") != std::optional<std::string>("value")) {
        quire::fuzz::Fail("a value set is not read back");
    }
    if (reread.Get(quire::kCommitSection, "SavePath") != savePath) {
        quire::fuzz::Fail("setting one key changed another");
    }
    return 0;
}
