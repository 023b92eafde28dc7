/*
 * Builds the magnifier window at a size given in twips, converted with the window's logical dpi on
 * each axis. The ImageEyeball sits 30 twips in from the top-left corner. Both Show calls pass
 * straight through to it.
 */
#include "scan/viewing/frmEyeBall.h"

#include "scan/viewing/ImageEyeball.h"
#include "scan/viewing/ViewGeometry.h"

using quire::viewing::TwipsToPixels;

frmEyeBall::frmEyeBall(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmEyeBall");
    setWindowTitle(QStringLiteral("区域放大"));
    setAccessibleName(QStringLiteral("区域放大"));
    const double dx = logicalDpiX();
    const double dy = logicalDpiY();
    // At 96 dpi the window is 4890 / 15 = 326 by 2490 / 15 = 166 pixels.
    resize(TwipsToPixels(4890, dx), TwipsToPixels(2490, dy));
    ImageEyeball1 = new ImageEyeball(this);
    ImageEyeball1->setObjectName("ImageEyeball1");
    ImageEyeball1->setGeometry(TwipsToPixels(30, dx), TwipsToPixels(30, dy),
                               TwipsToPixels(4815, dx), TwipsToPixels(2415, dy));
}

void frmEyeBall::ShowEyeBallFromImage(const std::string& sFileName) {
    ImageEyeball1->ShowEyeBallFromImage(sFileName);
}

void frmEyeBall::ShowEyeBallFromDIB(DibHandle lhDIB) { ImageEyeball1->ShowEyeBallFromDIB(lhDIB); }
