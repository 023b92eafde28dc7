/*
 * Turns a scan profile into actions: loading and checking it from its XML configuration file,
 * sending its options to an open scanner, deriving the per-page corrections, adding scanned pages
 * to a document and applying the document-level split and merge. Failures that the operator sees
 * are raised or returned as Chinese messages naming the file or profile, while option refusals are
 * logged and collected without stopping the rest.
 */
#include "scan/scanning/ProfileScan.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include <pugixml.hpp>

#include "barcode/LibraryFolder.h"
#include "scan/imaging/mdlImageProcess.h"
#include "scan/ocr/PageOrientation.h"
#include "scan/scanning/SaneConfig.h"
#include "scan/scanning/ScannerConfigFile.h"
#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/store/TempFile.h"
#include "scan/store/WriteLog.h"

namespace fs = std::filesystem;

namespace quire {

namespace {

const char* CapabilityName(ScannerCapability capability) {
    switch (capability) {
        case ScannerCapability::XResolution:
            return "XResolution";
        case ScannerCapability::YResolution:
            return "YResolution";
        case ScannerCapability::PixelType:
            return "PixelType";
        case ScannerCapability::Duplex:
            return "Duplex";
        case ScannerCapability::AutoFeed:
            return "AutoFeed";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

float NumberOf(const std::string& text) {
    try {
        // std::stof reads a leading number and ignores what follows, so "300dpi" gives 300; its
        // invalid_argument and out_of_range both become one message quoting the text, which
        // LoadScanSetting logs as the refusal.
        return std::stof(text);
    } catch (const std::exception&) {
        throw std::invalid_argument("not a number: \"" + text + "\"");
    }
}

// Degrees, positive anticlockwise.
double RotationDegrees(const std::string& text) {
    // Clockwise turns are negative because positive means anticlockwise; any other text, including
    // the automatic orientation text, gives 0.
    if (text == "向右旋转90度") return -90;
    if (text == "向左旋转90度") return 90;
    if (text == "向右旋转180度") return -180;
    if (text == "向左旋转180度") return 180;
    return 0;
}

}  // namespace

ScanPageCorrections PageCorrectionsOf(const ScannerSetting& setting) {
    ScanPageCorrections c;
    c.rotateDegrees = RotationDegrees(setting.ImageProcess_AutoRotate);
    c.deskew = setting.ImageProcess_AutoDeskew;
    // Only the automatic orientation text installs the upright-turn function; every other text
    // leaves that field as the default.
    if (setting.ImageProcess_AutoRotate == kAutoOrientation) {
        c.uprightQuarterTurns = quire::UprightQuarterTurns;
    }
    c.crop = setting.ImageProcess_AutoCrop_Used;
    c.cropLeft = setting.ImageProcess_AutoCrop_Left;
    c.cropTop = setting.ImageProcess_AutoCrop_Up;
    c.cropRight = setting.ImageProcess_AutoCrop_Right;
    c.cropBottom = setting.ImageProcess_AutoCrop_Bottom;
    c.clearBlack = setting.ImageProcess_AutoClearBlack;
    c.blackScale = setting.ImageProcess_AutoClearBlack_BlackScale;
    c.cropBlankFirst = setting.ImageProcess_AutoClearBlack_AutoCropBlank;
    return c;
}

void OfferShippedTestScanner(const fs::path& programFolder, bool evenWhenHidden) {
    // The test device is shown when the caller insists or when the library folder's data does not
    // hide it.
    UseSystemSaneConfig(programFolder / "sane",
                        evenWhenHidden || !TestScannerHidden(LibraryFolder()));
}

ScannerSetting LoadScanProfile(const fs::path& config, const std::string& name) {
    if (!fs::is_regular_file(config))
        throw std::runtime_error("找不到扫描仪配置文件！（" + config.string() + "）");
    const auto read = ReadConfigText(config);
    pugi::xml_document dom;
    // This parse only checks that the file is whole XML with a root element; the helper below
    // reads the file itself. An empty encoding lets pugixml detect it from the bytes; any other is
    // parsed as UTF-8.
    if (!read ||
        !dom.load_buffer(read->text.data(), read->text.size(), pugi::parse_default,
                         read->encoding.empty() ? pugi::encoding_auto : pugi::encoding_utf8) ||
        !dom.document_element())
        throw std::runtime_error("扫描仪配置文件已损坏！（" + config.string() + "）");
    ScannerSettingHelper helper(config);
    if (!helper.LoadError().empty()) {
        throw std::runtime_error("扫描仪配置文件中有无法读取的值：" + helper.LoadError() + "（" +
                                 config.string() + "）");
    }
    // A profile that was found but holds a value that did not convert is refused as a whole rather
    // than used in part.
    if (auto setting = helper.GetScannerSetting(name)) {
        if (!setting->ReadError.empty()) {
            throw std::runtime_error("扫描预设置“" + name + "”中有无法读取的值：" +
                                     setting->ReadError + "（" + config.string() + "）");
        }
        return *setting;
    }
    std::string known;
    // The known profile names, joined by "、", go into the error so the operator can see what the
    // file does offer.
    for (const auto& s : helper.ScannerSettings())
        known += (known.empty() ? "" : "、") + s.ScannerName;
    throw std::runtime_error("没有名为“" + name + "”的扫描预设置（" + config.string() + "：" +
                             (known.empty() ? "没有扫描预设置" : known) + "）");
}

std::vector<std::string> LoadScanSetting(Scanner& scanner, const ScannerSetting& setting) {
    std::vector<std::string> refused;
    auto refuse = [&](const std::string& description, const std::string& type,
                      const std::string& value) {
        WriteLog("SetTwainPRO1CapOut-Err:" + description + " eType=" + type + " value=" + value,
                 ControlTag("ScanView"));
        refused.push_back(description);
    };
    // Each option is sent on its own, and a refusal is caught, so one refused value never keeps
    // the rest from being sent.
    auto send = [&](ScannerCapability capability, const std::string& value) {
        try {
            scanner.SetCapability(capability, NumberOf(value));
        } catch (const std::exception& e) {
            refuse(e.what(), CapabilityName(capability), value);
        }
    };
    // The single profile resolution goes to both axes.
    send(ScannerCapability::XResolution, setting.Scanner_Resolution);
    send(ScannerCapability::YResolution, setting.Scanner_Resolution);
    send(ScannerCapability::PixelType, setting.Scanner_Pixel);
    // Duplex and automatic feed are turned into text so they take the same conversion and refusal
    // path as the other options.
    send(ScannerCapability::Duplex, std::to_string(setting.Scanner_Duplex));
    send(ScannerCapability::AutoFeed, std::to_string(setting.Scanner_AutoFeed));
    try {
        scanner.SetFrame(setting.Scanner_LMargin, setting.Scanner_TMargin, setting.Scanner_WMargin,
                         setting.Scanner_HMargin);
    } catch (const std::exception& e) {
        std::ostringstream frame;
        // The refused frame is logged as its four margins joined by commas.
        frame << setting.Scanner_LMargin << "," << setting.Scanner_TMargin << ","
              << setting.Scanner_WMargin << "," << setting.Scanner_HMargin;
        refuse(e.what(), "Frame", frame.str());
    }
    return refused;
}

bool NamesTiff(const fs::path& file) {
    std::string ext = file.extension().string();
    // Lower-cased first, so "scan.TIF" qualifies; only the last extension counts, so
    // "scan.tif.bak" does not.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".tif" || ext == ".tiff";
}

bool AddPageToDocument(ImageInstance& insert, const std::string& pageFile,
                       const std::string& document, int position) {
    // An instance left in an error state by an earlier call is released before it is used again.
    if (insert.ImagError() != 0) insert.Release();
    bool added = false;
    if (position == 1) {
        std::error_code ec;
        // The first page replaces any existing file at the document path, so a stale document
        // never receives the new pages.
        fs::copy_file(pageFile, document, fs::copy_options::overwrite_existing, ec);
        added = !ec;
        if (ec) WriteLog("AddPageToDocument-Err:" + ec.message(), kScanTitle);
    } else {
        added = insert.InsertPage(pageFile, document, position);
        if (!added) WriteLog("AddPageToDocument-Err:" + insert.ErrorDescription(), kScanTitle);
    }
    // Released on success and failure alike, so the instance holds no file once the call returns.
    insert.Release();
    return added;
}

std::string ApplyDocumentCorrections(const std::string& document, const ScannerSetting& setting) {
    ImageInstance image, crop, insert;
    // Split runs before merge, and the same image and crop instances serve both steps.
    if (setting.ImageProcess_AutoSplitPage_Used) {
        try {
            // The pieces go into a work file of this call's own beside the
            // document, which then replaces the document in one rename.
            TempFile split(document);
            if (!mdlImageProcess::SplitImageProcess(image, crop, insert, document,
                                                    split.path().string(),
                                                    setting.ImageProcess_AutoSplitPage_Direction,
                                                    setting.ImageProcess_AutoSplitPage_Num))
                return "分割出现错误!";
            // Reached only after a successful split; a failed split returns first, so the document
            // is never replaced by a partial result.
            split.RenameOver(document);
        } catch (const std::exception& e) {
            WriteLog(std::string("ScanView-ImagesProcess Err:") + e.what(), ControlTag("ScanView"));
            return "分割出现错误!";
        }
    }
    // Merging needs both the merge flag and double-sided scanning; it works on the document in
    // place.
    if (setting.ImageProcess_AutoMergePage_Used && setting.ImageProcess_AutoMergePage_DoubleScan) {
        if (!mdlImageProcess::MergeFaceBackPage(document, image, crop)) return "页合并出现错误!";
    }
    return "";
}

}  // namespace quire
