// The export wizard's searchable and archival PDF options: shown for PDF
// only, kept in data.ini under keys older files lack, recognition on the
// run page with a cancel that leaves no file.

#include <gtest/gtest.h>

#include <leptonica/allheaders.h>
#include <QBuffer>
#include <QCheckBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <cstdio>
#include <memory>

#include "WizardFixtures.h"
#include "desk/wizards/frmCommitDocumentWizard.h"
#include "desk/wizards/ucCommitDocumentWizard1.h"
#include "desk/wizards/ucCommitDocumentWizard2.h"
#include "desk/wizards/ucCommitDocumentWizard5.h"
#include "scan/export/CommitSettings.h"
#include "scan/export/IniFile.h"

namespace {

using namespace wizardtest;

// A bitonal 300-dpi page with one line of text per entry.
void WriteTextDocument(const fs::path& path, const std::vector<QString>& pages) {
    // The first page is written with mode "w", which starts a new file. Every later page uses "a",
    // which appends it, so each call gives one multi-page TIFF.
    bool first = true;
    for (const QString& text : pages) {
        // Each page is a 900 × 300 canvas. The text is drawn at baseline y 150 with a 44-pixel
        // font.
        QImage image(900, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QFont font("WenQuanYi Micro Hei");
            font.setPixelSize(44);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(60, 150), text);
        }
        // The Qt image is passed through an in-memory PNG so that leptonica can read it with
        // pixReadMem.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        PIX* colour = pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()),
                                 static_cast<size_t>(png.size()));
        // Luminance and then a threshold of 160 give a 1-bit image, which the G4 compression below
        // needs. The 300 dpi resolution is stored in the TIFF.
        PIX* grey = pixConvertRGBToLuminance(colour);
        PIX* bits = pixThresholdToBinary(grey, 160);
        pixSetResolution(bits, 300, 300);
        ASSERT_EQ(pixWriteTiff(path.c_str(), bits, IFF_TIFF_G4, first ? "w" : "a"), 0);
        pixDestroy(&bits);
        pixDestroy(&grey);
        pixDestroy(&colour);
        first = false;
    }
}

// Runs pdftotext with output to standard output and collects every line. If popen fails the
// pointer is null, the loop is skipped and the text comes back empty, so the find checks then
// fail.
std::string PdfText(const fs::path& pdf) {
    std::string text;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen(("pdftotext '" + pdf.string() + "' - 2>/dev/null").c_str(), "r"), ::pclose);
    char block[4096];
    while (pipe && std::fgets(block, sizeof block, pipe.get())) text += block;
    return text;
}

struct ExportOcr : ::testing::Test {
    BatchHome home;
    fs::path out = home.home / "Out";
    std::unique_ptr<frmCommitDocumentWizard> wizard;

    // Stores Commit settings for PDF (file type 2) and one file per document (save type 1, which
    // gives D1.pdf). It also stores English recognition and the two option flags.
    void Save(bool ocr, bool pdfa) {
        quire::CommitSettings s;
        s.SaveFileType = 2;
        s.SaveType = 1;
        s.SavePath = out.string() + "/";
        s.IsOCR = ocr;
        s.IsPDFA = pdfa;
        s.OCRLanguage = "eng";
        quire::SaveCommitSettings(quire::DataIniPath(), s);
    }
    void Open(const std::vector<std::string>& docs) {
        wizard = std::make_unique<frmCommitDocumentWizard>();
        wizard->aryDocs = docs;
        wizard->show();
    }
    // Returns the raw Commit value, or "<missing>" when the key is absent, so a key that was never
    // written can be told apart from "False".
    std::string Ini(const std::string& key) {
        return quire::IniFile(quire::DataIniPath()).Get("Commit", key).value_or("<missing>");
    }
};

// Settings saved without touching the OCR flags must not gain an IsOCR key. The wizard must read
// such a file as both options off.
TEST_F(ExportOcr, OptionsShowForPdfOnlyAndOlderSettingsReadAsOff) {
    quire::CommitSettings older;
    older.SaveFileType = 2;
    quire::SaveCommitSettings(quire::DataIniPath(), older);
    EXPECT_EQ(Ini("IsOCR"), "<missing>") << "off is not written into a file that lacks it";
    Open({});
    auto* page2 = wizard->ucCommitDocumentWizard2_;
    EXPECT_EQ(page2->chkSearchablePDF->text(), "可搜索PDF（文字识别）");
    EXPECT_EQ(page2->chkPDFA->text(), "PDF/A 归档格式");
    EXPECT_FALSE(page2->chkSearchablePDF->isChecked());
    EXPECT_FALSE(page2->chkPDFA->isChecked());
    // File types 0 and 1 hide both options. The final case of 2 checks that they show again after
    // being hidden.
    struct Case {
        int fileType;
        bool shown;
    } cases[] = {{2, true}, {0, false}, {1, false}, {2, true}};
    for (const Case& c : cases) {
        page2->InitWizard(c.fileType);
        EXPECT_EQ(page2->chkSearchablePDF->isVisibleTo(page2), c.shown) << c.fileType;
        EXPECT_EQ(page2->chkPDFA->isVisibleTo(page2), c.shown) << c.fileType;
    }
}

TEST_F(ExportOcr, DirectExportRecognisesAndKeepsTheOptions) {
    WriteTextDocument(home.Doc("D1"), {"Invoice number seven", "Contract for the bank"});
    Save(true, true);
    Open({"D1"});
    EXPECT_TRUE(wizard->ucCommitDocumentWizard2_->chkSearchablePDF->isChecked());
    wizard->cmdFinish->click();
    // The wizard hides itself when the run ends. Only then are the result, the text of both pages
    // in the PDF and the saved options checked.
    ASSERT_TRUE(WaitUntil([&] { return !wizard->isVisible(); }));
    ASSERT_TRUE(wizard->IsCommitSuccess()) << ::testing::PrintToString(home.Texts());
    const std::string text = PdfText(out / "D1.pdf");
    EXPECT_NE(text.find("Invoice number seven"), std::string::npos) << text;
    EXPECT_NE(text.find("Contract for the bank"), std::string::npos) << text;
    EXPECT_EQ(Ini("IsOCR"), "True");
    EXPECT_EQ(Ini("IsPDFA"), "True");
    EXPECT_EQ(Ini("OCRLanguage"), "eng");
}

TEST_F(ExportOcr, CancelledRecognitionLeavesNoFile) {
    // Eight pages of text make recognition last long enough that the cancel click lands while the
    // run page is still working.
    std::vector<QString> pages(8, "Letter about the payment of the invoices");
    WriteTextDocument(home.Doc("D1"), pages);
    Save(true, false);
    Open({"D1"});
    wizard->cmdFinish->click();
    ASSERT_TRUE(wizard->ucCommitDocumentWizard5_->Running());
    ASSERT_TRUE(wizard->cmdCancle->isEnabled()) << "a recognising run can be cancelled";
    wizard->cmdCancle->click();
    ASSERT_TRUE(WaitUntil([&] { return !wizard->isVisible(); }));
    EXPECT_FALSE(wizard->IsCommitSuccess());
    EXPECT_FALSE(fs::exists(out / "D1.pdf"));
    // Nothing at all may be left under Out. The status texts must include the cancelled message,
    // and the saved options must stay as they were.
    EXPECT_EQ(FilesUnder(out), std::vector<std::string>{});
    const auto texts = home.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(wizards::kStatusCancelled)),
              texts.end())
        << ::testing::PrintToString(texts);
    EXPECT_EQ(Ini("IsOCR"), "True") << "settings as they were";
}

}  // namespace
