/*
 * Builds the viewer: a toolbar made from a table of actions, a thumbnail strip, and a frame
 * holding two ImagePane widgets that share one page cache. Layout works in twips: pixel sizes are
 * turned into twips at the logical DPI, LayoutView gives rectangles for the strip, the frame and
 * the panes, and these are turned back into pixels. Toolbar actions, and the keys that trigger
 * them, are sent by object name through OnToolbar to the active pane. Pane mouse signals drive a
 * rubber band whose bitmap goes to the magnifier window when the left button is released. Button()
 * finds actions by the object names BuildToolbar gives them, so BuildToolbar must run before
 * anything that uses Button or tlPage.
 */
#include "scan/viewing/ImageView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolBar>
#include <QToolButton>

#include "scan/store/Host.h"
#include "scan/viewing/ImagePane.h"
#include "scan/viewing/ImageViewSupport.h"
#include "scan/viewing/ThumbStrip.h"
#include "scan/viewing/ViewGeometry.h"
#include "scan/viewing/frmEyeBall.h"

using namespace quire::viewing;

namespace {

// One toolbar action; key becomes the action's object name, which Button() and OnToolbar match on,
// so each key must be unique and spelled as those callers spell it.
struct ButtonSpec {
    const char* key;
    const char* tooltip;  // also the accessible name
    const char* label;    // the short text on the button
    bool check;
    bool separatorBefore;
};

// Left to right; the page box follows PrePage, the zoom box FitToALL and
// the rotation save box Right90.
constexpr ButtonSpec kButtons[] = {
    {"PrePage", "前一页", "◀", false, false},
    {"NextPage", "下一页", "▶", false, false},
    {"ZoomIn", "放大", "放大", false, true},
    {"ZoomOut", "缩小", "缩小", false, false},
    {"FitToWidth", "最佳宽度显示", "适宽", false, false},
    {"FitToALL", "最佳显示", "适合", false, false},
    {"Left90", "向左旋转90度", "左转", false, true},
    {"Right90", "向右旋转90度", "右转", false, false},
    {"opNone", "鼠标操作", "指针", true, true},
    {"opHand", "手动移动影像", "移动", true, false},
    {"opSelectEyeBall", "鼠标按下时，放大区域", "放大镜", true, false},
    {"opZoomIn", "缩少操作", "点击放大", true, false},
    {"opZoomOut", "放大操作", "点击缩小", true, false},
    {"opZoomRect", "选择区域放大", "框选放大", true, false},
    {"NotShowThumb", "不显示缩略图", "无缩略图", true, true},
    {"TwoPageView", "双页显示文档", "双页", true, false},
    {"SinglePageView", "只显示奇数页", "奇数页", true, false},
    {"EvenPageView", "只显示偶数页", "偶数页", true, false},
    {"Undo", "撤销 (Ctrl+Z)", "撤销", false, true},
    {"Redo", "重做 (Ctrl+Y)", "重做", false, false},
};

// The pointer-tool buttons and the tool each assigns.
constexpr std::pair<const char*, int> kPointerTools[] = {
    {"opNone", ImagePane::ToolNone},
    {"opHand", ImagePane::ToolHand},
    {"opSelectEyeBall", ImagePane::ToolMagnifier},
    {"opZoomIn", ImagePane::ToolZoomIn},
    {"opZoomOut", ImagePane::ToolZoomOut},
    {"opZoomRect", ImagePane::ToolZoomRect},
};

// The active pane is marked only by its background colour, set in HighlightActivePane.
const QColor kActivePaneColour(192, 192, 255);
const QColor kOtherPaneColour(192, 192, 192);

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    quire::BusyPointer busy;
    setObjectName("ImageView");
    setAccessibleName(QStringLiteral("影像查看"));
    setFocusPolicy(Qt::StrongFocus);

    // Must come first: the lines below use tlPage and Button(), which find nothing before the
    // toolbar exists.
    BuildToolbar();

    ImagThumb = new ThumbStrip(this);
    ImagThumb->setObjectName("ImagThumb");
    ImagThumb->setAccessibleName(QStringLiteral("缩略图"));
    connect(ImagThumb, &ThumbStrip::Click, this, &ImageView::OnThumbClick);
    connect(ImagThumb, &ThumbStrip::ThumbDrop, this, &ImageView::OnThumbDrop);
    // The message text is dropped; cancelDisplay is passed on by reference so that OnThumbError
    // can set it for the strip.
    connect(ImagThumb, &ThumbStrip::Error, this,
            [this](int number, const QString&, bool& cancelDisplay) {
                OnThumbError(number, cancelDisplay);
            });

    FrameImageView = new QFrame(this);
    FrameImageView->setObjectName("FrameImageView");
    FrameImageView->setAccessibleName(QStringLiteral("影像区"));
    // The pane's index goes out with each of its signals, and the handlers use it to pick the pane
    // back out of ImgView.
    for (int i = 0; i < 2; ++i) {
        auto* pane = new ImagePane(i, cache_, FrameImageView);
        pane->setObjectName(QStringLiteral("ImgView%1").arg(i));
        ImgView[i] = pane;
        connect(pane, &ImagePane::Click, this, &ImageView::OnPaneClick);
        connect(pane, &ImagePane::MouseDown, this,
                [this](int index, Qt::MouseButton button, Qt::KeyboardModifiers, QPointF twips) {
                    OnPaneMouseDown(index, button, twips);
                });
        connect(pane, &ImagePane::MouseMove, this,
                [this](int index, Qt::MouseButtons buttons, Qt::KeyboardModifiers, QPointF twips) {
                    OnPaneMouseMove(index, buttons, twips);
                });
        connect(pane, &ImagePane::MouseUp, this,
                [this](int index, Qt::MouseButton button, Qt::KeyboardModifiers, QPointF) {
                    OnPaneMouseUp(index, button);
                });
        // A pane that zooms itself updates the zoom box only when it is the active one, so the box
        // always shows the active pane's zoom.
        connect(pane, &ImagePane::ZoomChanged, this, [this](int index) {
            if (index == activePane_) PutZoomText();
        });
    }
    // The second pane stays hidden until a layout with pane1Visible shows it.
    ImgView[1]->hide();

    // viewMode_ must be set before Layout, which reads it through LayoutView and SetViewType.
    viewMode_ = eOneView;
    selectedPageNum_ = -1;
    // keyPressEvent passes every key to the base class while the toolbar is disabled.
    tlPage->setEnabled(false);
    Button("NotShowThumb")->setChecked(!showThumb_);
    IsShowSingleEvenPageView(mIsShowSingleEvenPageView);
    HighlightActivePane();
    Layout();
}

ImageView::~ImageView() {
    // The panes use the page cache, which goes before the children would.
    delete FrameImageView;
}

// Searches only the toolbar's direct children by object name and gives null when nothing matches;
// callers use the result directly, so every key passed must be one that BuildToolbar creates.
QAction* ImageView::Button(const char* key) const {
    return tlPage->findChild<QAction*>(QLatin1String(key), Qt::FindDirectChildrenOnly);
}

void ImageView::BuildToolbar() {
    tlPage = new QToolBar(this);
    tlPage->setObjectName("tlPage");
    tlPage->setAccessibleName(QStringLiteral("页面工具栏"));
    tlPage->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tlPage->setMovable(false);

    // The box is editable but NoInsert keeps typed text out of the list; Enter in its line edit is
    // caught by eventFilter, and activated fires on a choice from the list.
    cboPage = new QComboBox(tlPage);
    cboPage->setObjectName("cboPage");
    cboPage->setAccessibleName(QStringLiteral("页码"));
    pageModel_ = new QStringListModel(cboPage);
    cboPage->setModel(pageModel_);
    cboPage->setEditable(true);
    cboPage->setInsertPolicy(QComboBox::NoInsert);
    cboPage->setMinimumContentsLength(5);
    cboPage->view()->setAccessibleName(QStringLiteral("页码列表"));
    cboPage->lineEdit()->installEventFilter(this);
    connect(cboPage, &QComboBox::activated, this, [this](int) { OnPageBoxChosen(); });

    cboZoom = new QComboBox(tlPage);
    cboZoom->setObjectName("cboZoom");
    cboZoom->setAccessibleName(QStringLiteral("显示比例"));
    cboZoom->setEditable(true);
    cboZoom->setInsertPolicy(QComboBox::NoInsert);
    cboZoom->setMinimumContentsLength(7);
    cboZoom->view()->setAccessibleName(QStringLiteral("显示比例列表"));
    // Preset zooms; index -1 leaves the text empty until PutZoomText fills it.
    cboZoom->addItems({"25%", "50%", "100%", "200%", "400%"});
    cboZoom->setCurrentIndex(-1);
    cboZoom->lineEdit()->installEventFilter(this);
    connect(cboZoom, &QComboBox::activated, this, &ImageView::OnZoomBoxChosen);

    chkRotateSave = new QCheckBox(QStringLiteral("保存"), tlPage);
    chkRotateSave->setObjectName("chkRotateSave");
    chkRotateSave->setAccessibleName(QStringLiteral("保存"));

    // The order of kButtons is the order on the toolbar.
    for (const ButtonSpec& entry : kButtons) {
        if (entry.separatorBefore) tlPage->addSeparator();
        // SinglePageView has no separatorBefore, so its separator is added here under a name of
        // its own so that IsShowSingleEvenPageView can hide it together with the two page-view
        // buttons.
        if (std::string_view(entry.key) == "SinglePageView") {
            QAction* separator = tlPage->addSeparator();
            separator->setObjectName("PageViewSeparator");
        }
        auto* action = new QAction(QString::fromUtf8(entry.tooltip), tlPage);
        action->setObjectName(entry.key);
        action->setIconText(QString::fromUtf8(entry.label));
        action->setToolTip(QString::fromUtf8(entry.tooltip));
        action->setCheckable(entry.check);
        tlPage->addAction(action);
        // The tool button behind the action gets the name "btn" plus the key and the tooltip as
        // its accessible name.
        if (QWidget* button = tlPage->widgetForAction(action)) {
            button->setObjectName(QStringLiteral("btn") + entry.key);
            button->setAccessibleName(QString::fromUtf8(entry.tooltip));
        }
        // The action is captured so that OnToolbar can tell which button fired by its object name.
        connect(action, &QAction::triggered, this, [this, action] { OnToolbar(action); });
        const std::string_view key = entry.key;
        // Each box is added straight after its anchor action, which puts it in the place the
        // kButtons comment describes.
        if (key == "PrePage") tlPage->addWidget(cboPage)->setObjectName("cboPageAction");
        if (key == "FitToALL") tlPage->addWidget(cboZoom)->setObjectName("cboZoomAction");
        if (key == "Right90") {
            tlPage->addWidget(chkRotateSave)->setObjectName("chkRotateSaveAction");
        }
    }
}

void ImageView::OnToolbar(QAction* action) {
    // Every command acts on ImgView[activePane_], so nothing runs without a valid active pane.
    if (activePane_ < 0 || activePane_ > 1) return;
    const QString key = action->objectName();
    const bool navigation = key == "PrePage" || key == "NextPage";
    // Non-navigation actions are disabled while their work runs. The keyboard's press() triggers
    // only enabled actions, so a key that repeats meanwhile is dropped. Page buttons stay enabled.
    if (!navigation) action->setEnabled(false);
    ImagePane* pane = ImgView[activePane_];
    if (key == "PrePage") {
        PrePage();
    } else if (key == "NextPage") {
        NextPage();
    } else if (key == "ZoomIn" || key == "ZoomOut") {
        const float factor = pane->ZoomFactor();
        // Steps of 4/3: 100 % becomes 133.3 % and then 177.8 %; a zoom out multiplies by 3/4 and
        // takes 133.3 % back to 100 %. SetZoomFactor keeps the result between 1 % and 6,400 %.
        pane->SetZoomFactor(key == "ZoomIn" ? factor * 4.0f / 3.0f : factor * 3.0f / 4.0f);
        PutZoomText();
    } else if (key == "FitToWidth" || key == "FitToALL") {
        pane->ZoomToFit(key == "FitToWidth" ? ZOOMFIT_WIDTH : ZOOMFIT_BEST);
        PutZoomText();
    } else if (key == "Left90" || key == "Right90") {
        RotateAndSave(key == "Left90");
    } else if (key == "NotShowThumb") {
        // A checked button means no thumbnails, so the opposite of its state is passed.
        ShowThumb(!action->isChecked());
        PutZoomText();
    } else if (key == "Undo" || key == "Redo") {
        StepHistory(key == "Undo");
    } else if (key == "TwoPageView") {
        ViewMode(action->isChecked() ? eTwoView : eOneView);
    } else if (key == "SinglePageView") {
        // Odd-page and even-page views exclude each other; unchecking either one reloads
        // currentFile_ from page 1.
        if (action->isChecked()) {
            Button("EvenPageView")->setChecked(false);
            LoadSinglePage();
        } else {
            LoadImage(currentFile_, 1);
        }
    } else if (key == "EvenPageView") {
        if (action->isChecked()) {
            // The even-page view needs more than two pages; with two or fewer pages the button is
            // unchecked again after the message.
            if (PageCount() <= 2) {
                quire::MsgBox("当前文档页数少于2，因为不能进行偶数页显示！", "提醒",
                              quire::MsgIcon::Information);
                action->setChecked(false);
            } else {
                Button("SinglePageView")->setChecked(false);
                LoadEvenPage();
            }
        } else {
            LoadImage(currentFile_, 1);
        }
    } else {
        // The pointer-tool buttons act as one group: the others are unchecked and the chosen tool
        // is put on the left button with no modifier keys.
        for (const auto& [toolKey, tool] : kPointerTools) {
            if (key == toolKey) {
                for (const auto& [otherKey, otherTool] : kPointerTools) {
                    (void)otherTool;
                    if (key != otherKey) Button(otherKey)->setChecked(false);
                }
                pane->SetPointerTool(tool, 1, 0);
            }
        }
    }
    if (!navigation) action->setEnabled(true);
}

void ImageView::IsShowSingleEvenPageView(bool value) {
    // The flag and the visibility of the separator and both buttons are changed together.
    mIsShowSingleEvenPageView = value;
    for (const char* key : {"PageViewSeparator", "SinglePageView", "EvenPageView"}) {
        Button(key)->setVisible(value);
    }
}

void ImageView::AllowDrawing(bool value) {
    // The flag is also read by the mouse handlers, which without it respond only to the right
    // button.
    allowDrawing_ = value;
    for (ImagePane* pane : ImgView) pane->SetDrawingSwitches(value);
}

void ImageView::ShowThumb(bool value) {
    Trapped(
        "ShowThumb-Err:", true,
        [&] {
            quire::BusyPointer busy;
            // The NotShowThumb check is set to the opposite of value, and the new layout gives the
            // strip no width when thumbnails are off.
            showThumb_ = value;
            Button("NotShowThumb")->setChecked(!value);
            Layout();
            return true;
        },
        [&] { showThumb_ = false; });
}

void ImageView::Refresh() { Layout(); }

void ImageView::resizeEvent(QResizeEvent*) { Layout(); }

void ImageView::Layout() {
    quire::BusyPointer busy;
    // Example: at 96 dpi an 800-pixel width becomes 12,000 twips (1,440 twips per inch) for
    // LayoutView and comes back as 800 pixels.
    const double dx = logicalDpiX();
    const double dy = logicalDpiY();
    // The toolbar takes the full width at the top, and its height is passed to LayoutView so that
    // the rest is laid out below it.
    const int barHeight = tlPage->sizeHint().height();
    tlPage->setGeometry(0, 0, width(), barHeight);
    const ViewLayout l = LayoutView(
        static_cast<int>(PixelsToTwips(width(), dx)), static_cast<int>(PixelsToTwips(height(), dy)),
        static_cast<int>(PixelsToTwips(barHeight, dy)), showThumb_, viewMode_);
    const auto place = [&](QWidget* w, const TwipsRect& r) {
        w->setGeometry(TwipsToPixels(r.left, dx), TwipsToPixels(r.top, dy),
                       TwipsToPixels(r.width, dx), TwipsToPixels(r.height, dy));
    };
    place(ImagThumb, l.strip);
    // The strip is hidden when the layout gives it no width.
    ImagThumb->setVisible(l.strip.width > 0);
    place(FrameImageView, l.frame);
    // Places the panes inside the frame that has just been placed.
    SetViewType();
}

void ImageView::SetViewType() {
    Trapped("SetViewType-Err:", [&] {
        const double dx = logicalDpiX();
        const double dy = logicalDpiY();
        // The same layout is computed again from the current sizes, so this also works when it is
        // called on its own from ViewMode.
        const ViewLayout l =
            LayoutView(static_cast<int>(PixelsToTwips(width(), dx)),
                       static_cast<int>(PixelsToTwips(height(), dy)),
                       static_cast<int>(PixelsToTwips(tlPage->sizeHint().height(), dy)), showThumb_,
                       viewMode_);
        const auto place = [&](QWidget* w, const TwipsRect& r) {
            w->setGeometry(TwipsToPixels(r.left, dx), TwipsToPixels(r.top, dy),
                           TwipsToPixels(r.width, dx), TwipsToPixels(r.height, dy));
        };
        // The panes are children of the frame, so the pane rectangles are taken in the frame's
        // coordinates.
        place(ImgView[0], l.pane0);
        place(ImgView[1], l.pane1);
        // Pane 0 is always shown; the layout decides whether pane 1 is shown.
        ImgView[0]->show();
        ImgView[1]->setVisible(l.pane1Visible);
    });
}

void ImageView::ViewMode(int value) {
    Trapped("ViewMode-Err:", [&] {
        viewMode_ = value;
        SetViewType();
        // Selects the same page again so that the panes show pages for the new mode.
        SelectPage(selectedPageNum_);
    });
}

void ImageView::HighlightActivePane() {
    if (activePane_ < 0 || activePane_ > 1) return;
    for (int i = 0; i < 2; ++i) {
        ImgView[i]->SetBackColor(i == activePane_ ? kActivePaneColour : kOtherPaneColour);
    }
}

// ---- Mouse on the panes

void ImageView::OnPaneClick(int index) {
    // A click on the pane that already shows the selected page does nothing, not even activate it.
    // Page 0 is never treated as selected, and a page outside 1..PageCount only activates the
    // pane.
    const int page = PanePage(index);
    if (page != 0 && page == selectedPageNum_) return;
    if (page >= 1 && page <= PageCount()) SelectPage(page);
    ActivatePane(index);
}

void ImageView::OnPaneMouseDown(int index, Qt::MouseButton button, QPointF twips) {
    // Without drawing allowed, only the right button starts a band.
    if (button != Qt::RightButton && !allowDrawing_) return;
    Trapped("ImgView_MouseDown-Err:", [&] {
        ImagePane* pane = ImgView[index];
        // Any earlier band is turned off before the new one starts at the pointer.
        pane->RubberBand(false);
        // Positions come in twips and the band uses pane pixels: at 96 dpi, 1,500 twips divided by
        // 15 twips per pixel gives pixel 100.
        const int x = static_cast<int>(twips.x() / TwipsPerPixel(pane->logicalDpiX()));
        const int y = static_cast<int>(twips.y() / TwipsPerPixel(pane->logicalDpiY()));
        pane->RubberBand(true, x, y, false);
        band_ = pane->RubberBandRect();
        bandMoved_ = false;
        bandDrawing_ = true;
    });
}

void ImageView::OnPaneMouseMove(int index, Qt::MouseButtons buttons, QPointF twips) {
    // Moves extend the band only while one is being drawn; bandMoved_ records that it was dragged.
    if (!(buttons & Qt::RightButton) && !allowDrawing_) return;
    if (!bandDrawing_) return;
    ImagePane* pane = ImgView[index];
    bandMoved_ = true;
    const int x = static_cast<int>(twips.x() / TwipsPerPixel(pane->logicalDpiX()));
    const int y = static_cast<int>(twips.y() / TwipsPerPixel(pane->logicalDpiY()));
    pane->RubberBandExtend(x, y);
    band_ = pane->RubberBandRect();
}

void ImageView::OnPaneMouseUp(int index, Qt::MouseButton button) {
    // Only a left release copies the band to the magnifier; a band made with the right button ends
    // here without a copy.
    if (button == Qt::LeftButton && bandDrawing_) {
        bandDrawing_ = false;
        ShowEyeBall(ImgView[index]->CopyRubberbandDib());
    }
    // Whatever button made the pane active, its page is the selection, so
    // that the next edit acts on the page the operator sees highlighted.
    ActivatePane(index);
    bandDrawing_ = false;
    bandMoved_ = false;
}

void ImageView::ShowEyeBall(DibHandle handle) {
    // A handle of 0 means there is no band over the picture.
    if (handle != 0 && allowShowEyeBall_) {
        // One window per viewer, made on first use; a band after the
        // operator closed it shows it again.
        if (!eyeBall_) eyeBall_ = new frmEyeBall(this);
        eyeBall_->show();
        eyeBall_->ShowEyeBallFromDIB(handle);
        emit EyeBallRequested(handle);
    }
    // The handle is freed right after the emit, so the magnifier and any slot must copy what they
    // need during their calls.
    DibFree(handle);
}

frmEyeBall* ImageView::EyeBallWindow() const { return eyeBall_.data(); }

DibHandle ImageView::CopyRubberbandDib() const {
    // The bitmap comes from the active pane's band; 0 when no pane is active.
    if (activePane_ < 0 || activePane_ > 1) return 0;
    return ImgView[activePane_]->CopyRubberbandDib();
}

// ---- Keyboard: page keys move through the page list, control with plus
// or minus zooms, as the toolbar buttons do.

void ImageView::keyPressEvent(QKeyEvent* event) {
    // While the toolbar is disabled, every key goes to the base class.
    if (!tlPage->isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Keys go through the toolbar actions, so they follow the same enabled state and handling as
    // clicks.
    const auto press = [this](const char* key) {
        QAction* action = Button(key);
        if (action->isEnabled()) action->trigger();
    };
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_PageUp:
            press("PrePage");
            break;
        case Qt::Key_PageDown:
            press("NextPage");
            break;
        case Qt::Key_Home:
        case Qt::Key_End: {
            // Home and End jump to the first and last page in the page box's list and do nothing
            // when it is empty.
            const std::vector<int> pages = PageBoxPages();
            if (!pages.empty()) {
                SelectPage(event->key() == Qt::Key_Home ? pages.front() : pages.back());
            }
            break;
        }
        case Qt::Key_Plus:
        // Equal is taken with Plus because plus shares the = key on common layouts.
        case Qt::Key_Equal:
            if (!control) return QWidget::keyPressEvent(event);
            press("ZoomIn");
            break;
        case Qt::Key_Minus:
            if (!control) return QWidget::keyPressEvent(event);
            press("ZoomOut");
            break;
        case Qt::Key_Z:
        case Qt::Key_Y:
            if (!control) return QWidget::keyPressEvent(event);
            press(event->key() == Qt::Key_Z ? "Undo" : "Redo");
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    // Only keys handled here are accepted; every other path above returns through the base class.
    event->accept();
}

bool ImageView::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a box is its own command; the box must not also take it as a
    // choice of entry.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true keeps Enter from reaching the line edit once the box's own command
            // has run.
            if (watched == cboPage->lineEdit()) {
                OnPageBoxEnter();
                return true;
            }
            if (watched == cboZoom->lineEdit()) {
                OnZoomBoxEnter();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
