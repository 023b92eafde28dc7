#pragma once
// One scan profile: the scanner options it scans with and the corrections
// applied to its pages. Members missing from the configuration file keep
// their empty values.

#include <cstdint>
#include <string>

class ScannerSetting {
  public:
    std::string ScannerName;

    std::int16_t Scanner_ShowScanner = 0;
    std::string Scanner_Pixel;
    std::string Scanner_Resolution;
    std::int16_t Scanner_Duplex = 0;
    std::int16_t Scanner_AutoFeed = 0;
    float Scanner_LMargin = 0;
    float Scanner_TMargin = 0;
    float Scanner_WMargin = 0;
    float Scanner_HMargin = 0;

    std::string ImageProcess_AutoRotate;
    bool ImageProcess_AutoDeskew = false;
    bool ImageProcess_AutoClearBlack = false;
    // The share of black pixels from which a border line counts as black.
    // A profile that does not give it uses the dialog's default.
    float ImageProcess_AutoClearBlack_BlackScale = 0.9f;
    bool ImageProcess_AutoClearBlack_AutoCropBlank = false;
    bool ImageProcess_AutoCrop_Used = false;
    std::int16_t ImageProcess_AutoCrop_Left = 0;
    std::int16_t ImageProcess_AutoCrop_Up = 0;
    std::int16_t ImageProcess_AutoCrop_Right = 0;
    std::int16_t ImageProcess_AutoCrop_Bottom = 0;
    bool ImageProcess_AutoMergePage_Used = false;
    bool ImageProcess_AutoMergePage_DoubleScan = false;
    bool ImageProcess_AutoSplitPage_Used = false;
    // Pieces per page; a profile that does not give it splits in two.
    std::int16_t ImageProcess_AutoSplitPage_Num = 2;
    std::int16_t ImageProcess_AutoSplitPage_Direction = 0;
    bool ImageProcess_RizUScanner_DoubleFaceScan = false;

    // Why the profile was read only in part (a value that does not convert);
    // empty when every value was read. Such a profile is not scanned with.
    std::string ReadError;
};
