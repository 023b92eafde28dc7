// The page edits of the viewer. Rotate turns the shown page; the file
// edits, the thumbnail export and printing come with the viewer's page
// editing and are accepted without effect until then.

#include "scan/viewing/ImagePane.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/ImageViewSupport.h"

void ImageView::MovePage(long) {
    // Pages move by dragging thumbnails; the member itself changes nothing.
}

void ImageView::Rotate(int iRotateValue) {
    if (activePane_ < 0 || activePane_ > 1) return;
    quire::viewing::Trapped("Rotate-Err:", [&] { ImgView[activePane_]->Rotate(iRotateValue); });
}

bool ImageView::InsertIntoPage(const std::string&) { return false; }
bool ImageView::AppendPage(const std::string&) { return false; }
bool ImageView::DeletePage() { return false; }
bool ImageView::Deskew(bool) { return false; }
bool ImageView::Despeckle(bool) { return false; }
bool ImageView::AutoClearBlack(bool, double) { return false; }
bool ImageView::SaveAsFirstImageThumb(const std::string&) { return false; }
void ImageView::PrintImage() {}

void ImageView::LoadImagThumb(const std::string&) {}
void ImageView::LoadSinglePageThumb() {}
void ImageView::LoadEvenPageThumb() {}
void ImageView::ThumbSelected(int) {}
