#include "scan/imaging/ImageInstance.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

// First cut: the state and the save options. Loading, saving, page work and
// pixel work follow; until then those members fail with kImagInternal.
struct ImageInstance::State {
    std::string fileName;
    int page = 0;
    ImageFileKind loadedKind = ImageFileKind::Unknown;
    ImageSaveOptions options;
    int error = kImagOk;
    std::string description;

    bool Fail(int code, std::string text) {
        error = code;
        description = std::move(text);
        return false;
    }
};

ImageFileKind FileKindFromExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".jpg" || ext == ".jpeg") return ImageFileKind::Jpeg;
    if (ext == ".bmp") return ImageFileKind::Bmp;
    if (ext == ".gif") return ImageFileKind::Gif;
    if (ext == ".png") return ImageFileKind::Png;
    if (ext == ".pdf") return ImageFileKind::Pdf;
    return ImageFileKind::Tiff;
}

int JpegQualityForFactor(int factor) { return std::clamp(100 - factor, 1, 100); }

ImageInstance::ImageInstance() : state_(std::make_unique<State>()) {}
ImageInstance::~ImageInstance() = default;
ImageInstance::ImageInstance(ImageInstance&&) noexcept = default;
ImageInstance& ImageInstance::operator=(ImageInstance&&) noexcept = default;

namespace {
const char* const kNotYet = "not available yet";
}

bool ImageInstance::LoadPage(const std::string&, int) {
    return state_->Fail(kImagInternal, kNotYet);
}
int ImageInstance::PageCount(const std::string&) {
    state_->Fail(kImagInternal, kNotYet);
    return 0;
}
void ImageInstance::Release() {
    auto options = state_->options;
    *state_ = State{};
    state_->options = options;
}
int ImageInstance::ImagError() const { return state_->error; }
const std::string& ImageInstance::ErrorDescription() const { return state_->description; }
bool ImageInstance::HasImage() const { return false; }
int ImageInstance::Width() const { return 0; }
int ImageInstance::Height() const { return 0; }
int ImageInstance::BitsPerPixel() const { return 0; }
int ImageInstance::XResolution() const { return 0; }
int ImageInstance::YResolution() const { return 0; }
const std::string& ImageInstance::FileName() const { return state_->fileName; }
int ImageInstance::PageNumber() const { return state_->page; }
ImageFileKind ImageInstance::LoadedFileKind() const { return state_->loadedKind; }
std::string ImageInstance::SourceCompressionName() const { return {}; }
DibHandle ImageInstance::GetDib() const { return 0; }
bool ImageInstance::SetDib(DibHandle) { return state_->Fail(kImagInternal, kNotYet); }
ImageSaveOptions& ImageInstance::SaveOptions() { return state_->options; }
const ImageSaveOptions& ImageInstance::SaveOptions() const { return state_->options; }
bool ImageInstance::Save(const std::string&) { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::InsertPage(const std::string&, const std::string&, int) {
    return state_->Fail(kImagInternal, kNotYet);
}
bool ImageInstance::DeletePage(const std::string&, int) {
    return state_->Fail(kImagInternal, kNotYet);
}
bool ImageInstance::MovePage(const std::string&, int, int) {
    return state_->Fail(kImagInternal, kNotYet);
}
bool ImageInstance::Rotate(double) { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::IsBlankPage() { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::Deskew(double) { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::Despeckle() { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::RemoveBlackBorder(float, int) { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::CropBlankMargin(double, int, int) {
    return state_->Fail(kImagInternal, kNotYet);
}
bool ImageInstance::Crop(int, int, int, int) { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::Resize(int, int) { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::CreateImage(int, int, int) { return state_->Fail(kImagInternal, kNotYet); }
bool ImageInstance::DrawImage(const ImageInstance&, int, int, int, int) {
    return state_->Fail(kImagInternal, kNotYet);
}
