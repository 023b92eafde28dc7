#pragma once
// The magnifier window: one ImageEyeball filling most of it. The viewer
// shows the picture under a finished rubber band here, at its own size, so
// that details of a page fitted into the viewer can be read.

#include <QWidget>
#include <string>

#include "barcode/DibHandle.h"

class ImageEyeball;

class frmEyeBall : public QWidget {
    Q_OBJECT
  public:
    // A window of its own, owned by `parent`.
    explicit frmEyeBall(QWidget* parent = nullptr);

    // Passed on to ImageEyeball1.
    void ShowEyeBallFromImage(const std::string& sFileName);
    void ShowEyeBallFromDIB(DibHandle lhDIB);

    ImageEyeball* ImageEyeball1 = nullptr;
};
