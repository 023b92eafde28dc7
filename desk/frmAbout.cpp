/*
 * Builds the about dialog: the application icon at 64 pixels, the program name, a version line
 * from the build-time QUIRE_VERSION, and an HTML table of the libraries in kLibraries followed by
 * the Qt version in use at run time. The dialog has a fixed size and closes through its OK button.
 */
#include "desk/frmAbout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

#ifndef QUIRE_VERSION
#error "QUIRE_VERSION must come from the build"
#endif

namespace {

// One table row: the library, what it is used for and its licence, the last two as UTF-8 text.
struct Library {
    const char* name;
    const char* use;
    const char* licence;
};

constexpr Library kLibraries[] = {
    {"Qt 6", "窗口与界面、打印", "GNU LGPL 3"},
    {"libtiff", "多页 TIFF 文档", "libtiff 许可 (BSD 类)"},
    {"libjpeg-turbo", "JPEG 图像", "IJG 许可与 BSD 3-Clause"},
    {"Leptonica", "图像处理", "Leptonica 许可 (BSD 2-Clause 类)"},
    {"qpdf", "PDF 导出", "Apache 2.0"},
    {"ZXing-C++", "条码识别", "Apache 2.0"},
    {"ZBar", "条码识别", "GNU LGPL 2.1"},
    {"pugixml", "XML 配置与索引文件", "MIT"},
    {"SANE", "扫描仪访问", "GNU GPL 2 (含库例外)"},
    {"zlib", "压缩", "zlib 许可"},
};

}  // namespace

QString frmAbout::VersionLine() {
    // QStringLiteral needs a string literal, so QUIRE_VERSION must expand to one.
    return QStringLiteral("  版本号：") + QStringLiteral(QUIRE_VERSION);
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAbout");
    setWindowTitle("关于Folioria");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    picIcon = new QLabel(this);
    picIcon->setObjectName("picIcon");
    QIcon icon = QApplication::windowIcon();
    // Falls back to a standard style icon when the application has no window icon set.
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    picIcon->setPixmap(icon.pixmap(64, 64));
    picIcon->setAccessibleName("Folioria");

    auto* title = new QLabel("<b>Folioria</b>", this);
    lblVersion = new QLabel(VersionLine(), this);
    lblVersion->setObjectName("lblVersion");

    QString rows;
    for (const auto& lib : kLibraries) {
        rows += QString("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(lib.name, QString::fromUtf8(lib.use), QString::fromUtf8(lib.licence));
    }
    auto* librariesLabel = new QLabel("使用的程序库:", this);
    txtLibraries = new QTextBrowser(this);
    txtLibraries->setObjectName("txtLibraries");
    txtLibraries->setHtml(QString("<table cellspacing=4><tr><th align=left>程序库</th>"
                                  "<th align=left>用途</th><th align=left>许可证</th></tr>%1"
                                  "</table><p>Qt %2</p>")
                              .arg(rows, QString::fromLatin1(qVersion())));
    txtLibraries->setAccessibleName(librariesLabel->text());
    // The buddy and accessible name tie the caption to the browser for keyboard and screen-reader
    // users.
    librariesLabel->setBuddy(txtLibraries);

    cmdOK = new QPushButton("确定", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(picIcon);
    auto* lines = new QVBoxLayout;
    lines->addWidget(title);
    lines->addWidget(lblVersion);
    head->addLayout(lines, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(librariesLabel);
    layout->addWidget(txtLibraries);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    layout->addLayout(buttons);
    // With the size fixed, a table taller than the browser scrolls inside it.
    setFixedSize(440, 380);
}
