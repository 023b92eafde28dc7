// Hands the shared scanner settings loader to CloseGlobalVariable, which
// lives below the scanning layer and cannot name it.

#include "scan/scanning/ScannerSettingHelper.h"
#include "scan/store/CloseGlobalVariable.h"

namespace {

const bool kRegistered = [] {
    quire::RegisterSharedObjectRelease(quire::ReleaseScannerSettingHelper);
    return true;
}();

}  // namespace
