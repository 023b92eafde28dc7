// Printing pages to PDF sheets through the printer code, checked with
// pdfinfo, pdftoppm and pdfimages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "PrintFixtures.h"
#include "scan/imaging/ImageInstance.h"
#include "scan/imaging/PrintPlan.h"
#include "scan/store/DocumentRoot.h"
#include "scan/viewing/ImageView.h"
#include "scan/viewing/PrintImages.h"
#include "scan/viewing/frmPrintSetting.h"
#include "support/RunQuire.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

using namespace quire;
using namespace printing::test;
namespace fs = std::filesystem;

namespace {

// Each test's own home, message host and five-page shape document, with printing sent to
// sheets.pdf in place of a printer. home is declared first because document and pdf are built from
// it.
struct PrintFixture {
    test::TempHome home;
    test::ScriptedHost host;
    fs::path document = home / "D1.tif";
    fs::path pdf = home / "sheets.pdf";
    ImageInstance control, counter;

    PrintFixture() {
        WriteShapes(document, 5);
        // The PDF at 300 dots per inch, the resolution the bitonal test reads back, receives every
        // print while the fixture lives.
        mdlImageProcess::SetPrintTarget({pdf.string(), 300});
    }
    // Restores the empty target, so no later test prints into this removed home.
    ~PrintFixture() { mdlImageProcess::SetPrintTarget({}); }
    bool Print(const std::string& pages) {
        return mdlImageProcess::PrintImages(control, counter, document.string(), pages);
    }
};

// Answers the print dialog once it is up: the option, the page list and
// the button to press.
void AnswerPrintDialog(int option, const QString& pages, bool ok = true) {
    // A zero-delay timer fires on the next event-loop turn, which is the modal dialog's own loop
    // once it is open; ASSERT_NE ends only this lambda.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<frmPrintSetting*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // option indexes optPrintType; the page text is set whatever option is chosen.
        dialog->optPrintType[option]->setChecked(true);
        dialog->txtPrintPages->setText(pages);
        QTest::mouseClick(ok ? dialog->cmdOK : dialog->cmdCancle, Qt::LeftButton);
    });
}

}  // namespace

TEST(PageListTest, OnlyPageNumbersOfTheDocumentSeparatedByCommasAreTaken) {
    struct Case {
        const char* text;
        std::vector<int> pages;  // empty: refused
    } cases[] = {
        {"1,3", {1, 3}},     {" 1, 2 ", {1, 2}}, {"3,1,3", {3, 1, 3}},
        {"5", {5}},          {"0", {}},          {"x", {}},
        {"6", {}},           {"", {}},           {"1,,2", {}},
        {"1,", {}},          {"1;2", {}},        {"-1", {}},
        {"+1", {}},          {"1.0", {}},        {"1 2", {}},
        {"99999999999", {}}, {"0002", {2}},      {"\t4", {4}},
    };
    // Every case runs against five pages: a list must be decimal numbers from 1 to 5 split by
    // commas; blanks around a number and leading zeros pass, order and repeats are kept, and
    // anything else throws.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.pages.empty()) {
            EXPECT_THROW(imaging::ParsePageList(c.text, 5), std::invalid_argument);
        } else {
            EXPECT_EQ(imaging::ParsePageList(c.text, 5), c.pages);
        }
    }
    // An empty list means every page, in order.
    EXPECT_EQ(imaging::PagesToPrint("", 3), (std::vector<int>{1, 2, 3}));
}

TEST(PageListTest, APageFillsTheSheetWidthOrHeightWhicheverLimitsFirst) {
    // A portrait A4 sheet in twips with the 100-twip margin.
    const auto wide = imaging::FitOnSheet(11906, 16838, 2000, 1000, 100);
    EXPECT_DOUBLE_EQ(wide.left, 100);
    EXPECT_DOUBLE_EQ(wide.top, 100);
    EXPECT_DOUBLE_EQ(wide.width, 11706);
    EXPECT_DOUBLE_EQ(wide.height, 5753);
    // A page four times as tall as wide meets the height first: 16838 - 2 * 100 = 16638.
    const auto tall = imaging::FitOnSheet(11906, 16838, 1000, 4000, 100);
    EXPECT_DOUBLE_EQ(tall.width, 16838 / 4.0 - 200);
    EXPECT_DOUBLE_EQ(tall.height, 16638);
}

TEST(PrintTest, SheetsFollowThePageListOnA4) {
    struct Case {
        const char* pages;
        std::vector<int> printed;
    } cases[] = {{"3", {3}}, {"1,3", {1, 3}}, {"", {1, 2, 3, 4, 5}}, {"3,1,3", {3, 1, 3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        // A fresh fixture per case, so each PDF holds only that case's sheets.
        PrintFixture f;
        ASSERT_TRUE(f.Print(c.pages));
        EXPECT_EQ(SheetCount(f.pdf), static_cast<int>(c.printed.size()));
        EXPECT_NE(SheetSize(f.pdf).find("(A4)"), std::string::npos) << SheetSize(f.pdf);
        // PrintedShapes names each sheet's page by its height, so order and repeats are checked as
        // well.
        EXPECT_EQ(PrintedShapes(f.pdf), c.printed);
        EXPECT_TRUE(f.host.Messages().empty());
        // The work instances are let go.
        EXPECT_TRUE(f.control.FileName().empty());
    }
}

TEST(PrintTest, ABitonalPageIsSentAtThePrinterResolutionWithoutSmoothing) {
    PrintFixture f;
    const fs::path text = f.home / "text.tif";
    // The page's ink count is kept to compare with what reaches the sheet.
    const long sourceInk = WriteTextPage(text);
    ASSERT_TRUE(mdlImageProcess::PrintImages(f.control, f.counter, text.string(), ""));
    ASSERT_EQ(SheetCount(f.pdf), 1);

    // The sheet carries one lossless picture at the sheet's 300 dots per
    // inch, and only black and white in it.
    const std::string list = RunCommand("pdfimages -list '" + f.pdf.string() + "'");
    // In pdfimages -list the x-ppi and y-ppi columns must both read 300.
    EXPECT_NE(list.find(" 300   300 "), std::string::npos) << list;
    // No jpeg encoding anywhere in the list: the picture is stored lossless.
    EXPECT_EQ(list.find("jpeg"), std::string::npos) << list;
    // The first picture is written as image-000.png.
    RunCommand("pdfimages -png '" + f.pdf.string() + "' '" + (f.home / "image").string() + "'");
    const QImage sent = QImage(QString::fromStdString((f.home / "image-000.png").string()))
                            .convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(sent.isNull());
    long black = 0, grey = 0;
    for (int y = 0; y < sent.height(); ++y) {
        for (int x = 0; x < sent.width(); ++x) {
            const int v = sent.constScanLine(y)[x];
            black += v == 0;
            grey += v != 0 && v != 255;
        }
    }
    // Any grey value would mean the page was smoothed while it was scaled.
    EXPECT_EQ(grey, 0);
    // The page is scaled to the sheet less its margins, about 0.983.
    const double scale = static_cast<double>(sent.width()) / 2480;
    EXPECT_NEAR(scale, 0.983, 0.002);
    // Black scales with area, the square of the scale, within 3% of the source ink.
    EXPECT_NEAR(black, sourceInk * scale * scale, sourceInk * 0.03);

    // Rendered (and smoothed by the renderer), the sheet shows the text
    // inside the margins.
    const QImage sheet = RenderSheet(f.pdf, 1, 150);
    // At 150 dpi a sheet has a quarter of the 300 dpi pixels; the wide band allows for the
    // renderer's smoothing.
    const double expected = sourceInk * scale * scale / 4;
    EXPECT_GT(InkPixels(sheet), expected * 0.5);
    EXPECT_LT(InkPixels(sheet), expected * 1.5);
    // 100 twips is about 10 rows at 150 dpi, so the top 10 rows lie in the margin and hold no ink.
    EXPECT_EQ(InkRows(sheet.copy(0, 0, sheet.width(), 10)), 0);
}

TEST(PrintTest, ABadPageListPrintsNothingAndKeepsTheTarget) {
    // "2,9" names a real page but 9 is past the end, and the whole list is refused.
    for (const char* pages : {"0", "x", "6", "1,,2", "2,9"}) {
        SCOPED_TRACE(pages);
        PrintFixture f;
        // An earlier file at the target shows that a refused job leaves it as it was.
        test::WriteFile(f.pdf, "an earlier job");
        EXPECT_FALSE(f.Print(pages));
        EXPECT_EQ(test::ReadFile(f.pdf), "an earlier job");
        // A refused list is logged, and no message box is shown.
        EXPECT_NE(test::TodayLog(f.home).find("mdlImageProcess-PrintImages:"), std::string::npos);
        EXPECT_TRUE(f.host.Messages().empty());
        int leftovers = 0;
        for (const auto& entry : fs::directory_iterator(f.home.path()))
            leftovers += entry.path().filename().string().find("~tmp") != std::string::npos;
        EXPECT_EQ(leftovers, 0);
    }
}

TEST(PrintTest, SheetsAreMadeOffTheWindowThreadAndACancelDropsTheJob) {
    PrintFixture f;
    std::string many = "1";
    // Sixty pages, "1" then page 5 fifty-nine times, so the job is still making sheets when the
    // cancel arrives.
    for (int i = 0; i < 59; ++i) many += ",5";
    QWidget window;
    bool finished = false, printed = true;
    mdlImageProcess::StartPrintImages(&window, f.control, f.counter, f.document.string(), many,
                                      [&](bool ok) {
                                          finished = true;
                                          printed = ok;
                                      });
    // The window thread answers while the sheets are made: its first turn
    // cancels the job through the progress dialog.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(w)) dialog->cancel();
        }
    });
    // Waits up to 60 seconds for the callback; it must report failure, leave no PDF and log the
    // cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    EXPECT_FALSE(printed);
    EXPECT_FALSE(fs::exists(f.pdf));
    EXPECT_NE(test::TodayLog(f.home).find("printing was cancelled"), std::string::npos);
    EXPECT_TRUE(f.host.Messages().empty());
}

TEST(PrintTest, WithoutAPrinterTheOperatorIsToldAndNothingElseHappens) {
    // The case is a machine with no printer set up; on one that has a
    // default printer the message cannot appear, and a real job would print.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    PrintFixture f;
    // Clearing the target sends the job to the default printer, which this machine lacks.
    mdlImageProcess::SetPrintTarget({});
    EXPECT_FALSE(f.Print("1"));
    ASSERT_EQ(f.host.Messages().size(), 1u);
    // One information message with the module's own text, and no PDF made.
    EXPECT_EQ(f.host.Last().text, mdlImageProcess::kNoPrinterMessage);
    EXPECT_EQ(f.host.Last().icon, MsgIcon::Information);
    EXPECT_FALSE(fs::exists(f.pdf));
}

TEST(PrintSettingTest, TheListedPagesMustNamePagesOfTheDocument) {
    struct Case {
        int option;
        const char* text;
        int type;           // -2: refused, the dialog stays open
        const char* pages;  // mPrintPages after OK
    } cases[] = {
        {1, "", -2, ""},          {1, "0", -2, ""}, {1, "x", -2, ""}, {1, "6", -2, ""},
        {1, " 1, 2 ", 1, "1, 2"}, {0, "x", 0, ""},  {2, "", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::ScriptedHost host;
        frmPrintSetting dialog;
        // Prepare takes the page count, which the frame's title shows.
        dialog.Prepare(5);
        EXPECT_EQ(dialog.FramePrint->title(), "打印图像(总页数:5)");
        // Shown first, so isVisible tells whether OK closed the dialog.
        dialog.show();
        dialog.optPrintType[c.option]->setChecked(true);
        dialog.txtPrintPages->setText(c.text);
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
        // Option 1, listed pages, refuses an empty or bad list with a message and stays open;
        // options 0 and 2 take any text and keep no pages, and " 1, 2 " is kept trimmed as "1, 2".
        if (c.type == -2) {
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(host.Messages().size(), 1u);
            EXPECT_EQ(host.Last().text,
                      "打印方式选择为<指定页码>时，请输入要打印的相关页码(页码间用逗号分割)!");
            EXPECT_EQ(host.Last().title, "打印设置");
            EXPECT_EQ(host.Last().icon, MsgIcon::Information);
        } else {
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.mPrintType, c.type);
            EXPECT_EQ(dialog.mPrintPages, c.pages);
            EXPECT_TRUE(host.Messages().empty());
        }
    }
    // Closing by Cancel or by the window's own close both leave type -1 and no pages, though page
    // 1 was listed.
    for (bool byButton : {true, false}) {
        frmPrintSetting dialog;
        dialog.show();
        dialog.optPrintType[1]->setChecked(true);
        dialog.txtPrintPages->setText("1");
        if (byButton)
            QTest::mouseClick(dialog.cmdCancle, Qt::LeftButton);
        else
            dialog.close();
        EXPECT_EQ(dialog.mPrintType, -1);
        EXPECT_EQ(dialog.mPrintPages, "");
    }
}

TEST(PrintTest, TheViewerPrintsWhatItsDialogChose) {
    struct Case {
        int option;
        const char* pages;
        bool ok;
        std::vector<int> printed;  // empty: no sheets at all
    } cases[] = {{0, "", true, {4}},
                 {1, "1,3", true, {1, 3}},
                 {2, "", true, {1, 2, 3, 4, 5}},
                 {1, "2", false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        PrintFixture f;
        SetDocumentRoot(f.home.str());
        {
            ImageView view;
            view.resize(800, 600);
            // The document is opened at page 4, the page option 0 prints on its own.
            view.LoadImage(f.document.string(), 4);
            ASSERT_EQ(view.SelectedPageNum(), 4);
            // Queued before PrintImage, so the answer comes once its dialog is open.
            AnswerPrintDialog(c.option, c.pages, c.ok);
            // The job prints on after the call returns, with the window's
            // event loop running.
            bool finished = false;
            view.PrintImage([&] { finished = true; });
            // A started job ends on the event loop, never inside the call.
            EXPECT_EQ(finished, c.printed.empty());
            // Whether cancelled or printed, the finish arrives within 60 seconds of the event loop
            // running.
            EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
        }
        // Cleared only after the view is gone, ready for the next case.
        SetDocumentRoot("");
        if (c.printed.empty()) {
            EXPECT_FALSE(fs::exists(f.pdf));
        } else {
            EXPECT_EQ(PrintedShapes(f.pdf), c.printed);
        }
    }
}

TEST(PrintCommandTest, PrintsTheListIntoAPdfAndRefusesBadLists) {
    test::TempHome home;
    const fs::path document = home / "D1.tif";
    WriteShapes(document, 5);
    const fs::path pdf = home / "out.pdf";
    auto ok = test::RunQuire(
        home.path(), {"print", document.string(), "--pages", "1,3", "--to-pdf", pdf.string()},
        home.path());
    // Exit 0, with sheets of pages 1 and 3 on A4.
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(PrintedShapes(pdf), (std::vector<int>{1, 3}));
    EXPECT_NE(SheetSize(pdf).find("(A4)"), std::string::npos);

    // Without --pages every page is printed, into the same PDF.
    auto all = test::RunQuire(home.path(), {"print", document.string(), "--to-pdf", pdf.string()},
                              home.path());
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(SheetCount(pdf), 5);

    for (const char* pages : {"0", "x", "6"}) {
        SCOPED_TRACE(pages);
        const fs::path refused = home / "refused.pdf";
        auto bad = test::RunQuire(
            home.path(),
            {"print", document.string(), "--pages", pages, "--to-pdf", refused.string()},
            home.path());
        // A bad list exits with 1, names the command and the list on standard error, and creates
        // no file.
        EXPECT_EQ(bad.status, 1);
        EXPECT_NE(bad.err.find("quire print: "), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find(pages), std::string::npos) << bad.err;
        EXPECT_FALSE(fs::exists(refused));
    }
}

TEST(PrintCommandTest, APdfTargetThatIsNoPdfOrTheDocumentItselfIsRefused) {
    test::TempHome home;
    const fs::path document = home / "D1.tif";
    WriteShapes(document, 2);
    const std::string before = test::ReadFile(document);
    fs::create_directory(home / "sub");
    // The document by its own path and through sub/.., a name ending .pdf.tif, one with no
    // extension and a .tiff name are each refused with exit 2.
    for (const fs::path& target :
         {document, home / "sub/../D1.tif", home / "D1.pdf.tif", home / "out", home / "out.tiff"}) {
        SCOPED_TRACE(target.string());
        auto bad = test::RunQuire(
            home.path(), {"print", document.string(), "--to-pdf", target.string()}, home.path());
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find("--to-pdf"), std::string::npos) << bad.err;
        // The document must come through each refusal unchanged.
        EXPECT_EQ(test::ReadFile(document), before);
        // The two D1.tif targets are the document itself, which exists throughout.
        if (target.filename() != "D1.tif") {
            EXPECT_FALSE(fs::exists(target));
        }
    }
    // An upper-case .PDF extension is accepted as a PDF target.
    auto upper = test::RunQuire(
        home.path(), {"print", document.string(), "--to-pdf", (home / "OUT.PDF").string()},
        home.path());
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_EQ(SheetCount(home / "OUT.PDF"), 2);
}
