// The scan view's children, toolbar, file commands, profile panel and
// layout, offscreen, on real files and the SANE test device.

#include <QApplication>
#include <QTest>

#include "ScanViewFixture.h"
#include "scan/scanning/SelectScannerDialog.h"
#include "scan/scanning/frmScanProfile.h"
#include "support/TaggedTiff.h"

using namespace scanview::test;
using quire::MsgIcon;
using quire::test::ReadTags;
using quire::test::WriteTaggedTiff;

namespace {

// Object names of the two toolbar actions that stay enabled while the viewer holds no page, in
// toolbar order, for comparison with EnabledKeys().
const std::vector<std::string> kScannerKeys = {"SelectScanner", "ScannerConfig"};

// Checks each panel button by object name against its caption and accessible name, the two lists'
// accessible names, and the toolbar's eight actions in order, then the defaults of a new view; no
// message may be raised along the way.
TEST_F(ScanViewTest, NamesItsChildrenWithTheirCaptions) {
    // Object name and expected caption; each caption must also be the button's accessible name.
    const std::pair<const char*, const char*> buttons[] = {
        {"btnSelectScanner", "选择扫描仪"},
        {"btnScannerSetting", "扫描仪设置"},
        {"btnAddProfile", "添加"},
        {"btnDeleteProfile", "删除"},
        {"btnSettingProfile", "设置"},
        {"btnScanNewDoc", "扫描文档"},
        {"btnScanAppendPage", "追加页"},
        {"btnScanInsertPage", "插入页"},
        {"btnClose", "关闭"},
        {"btnCancelScan", "停止扫描"},
    };
    for (const auto& [name, caption] : buttons) {
        auto* button = view->findChild<QPushButton*>(name);
        // ASSERT ends the test at the first missing button, since the next lines dereference it;
        // the streamed name tells which button it was.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text().toStdString(), caption);
        EXPECT_EQ(button->accessibleName().toStdString(), caption);
    }
    EXPECT_EQ(view->lstScanProFile->accessibleName().toStdString(), "扫描预设置:");
    EXPECT_EQ(view->lstScanProfileDesc->accessibleName().toStdString(), "预设置描述:");
    EXPECT_NE(view->findChild<QLabel*>("lblCurrentScannerName"), nullptr);
    EXPECT_NE(view->findChild<QComboBox*>("cboScannerSetting"), nullptr);

    std::vector<std::pair<std::string, std::string>> keys;
    // Collects name and tooltip in toolbar order, so one comparison checks both which actions
    // exist and their sequence.
    for (QAction* a : view->tlDoc->actions()) {
        keys.emplace_back(a->objectName().toStdString(), a->toolTip().toStdString());
        // widgetForAction gives the toolbar button made for the action; its accessible name must
        // equal the action's tooltip.
        EXPECT_EQ(view->tlDoc->widgetForAction(a)->accessibleName(), a->toolTip());
    }
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{
                        {"SelectScanner", "选择扫描仪"},
                        {"ScannerConfig", "扫描预设置"},
                        {"AppendPageFromScan", "从扫描仪中追加页"},
                        {"InsertPageFromScan", "从扫描仪中插入页"},
                        {"AppendPageFromFile", "从本地中追加页"},
                        {"InsertPageFromFile", "从本地中插入页"},
                        {"DeletePage", "删除页"},
                        {"Print", "打印文档"},
                    }));
    // Hidden by default: toolbar and panel.
    EXPECT_FALSE(view->ShowToolbar());
    EXPECT_FALSE(view->ShowScanProfile());
    // Scanning a new document is allowed by default, before any scanner lookup has run.
    EXPECT_TRUE(view->CanScanNewDocument());
    EXPECT_TRUE(host.Messages().empty());
}

// The enabled actions are only kScannerKeys with no page, all eight once a document is loaded, and
// kScannerKeys again after ClearAll.
TEST_F(ScanViewTest, TheToolbarFollowsWhetherTheViewerHoldsAPage) {
    EXPECT_EQ(EnabledKeys(), kScannerKeys);
    const fs::path doc = root / "D1.tif";
    WriteDocument(doc, {10, 20, 30});
    view->LoadImage(doc.string());
    EXPECT_EQ(view->ImageFullPath(), doc.string());
    // All eight actions, so a loaded three-page document enables every page command as well as the
    // scanner ones.
    EXPECT_EQ(EnabledKeys().size(), 8u);
    view->ClearAll();
    EXPECT_EQ(EnabledKeys(), kScannerKeys);
    // A panel opened now offers no page to scan beside.
    ShowPanel();
    // With no page loaded, only a new-document scan is offered; append and insert need a page to
    // act beside.
    EXPECT_TRUE(view->btnScanNewDoc->isEnabled());
    EXPECT_FALSE(view->btnScanAppendPage->isEnabled());
    EXPECT_FALSE(view->btnScanInsertPage->isEnabled());
}

// One file command under test: a name for failure output, a runner, and the error text it must
// show for a file that does not exist, or null when that is not checked.
struct FileCommand {
    const char* name;
    std::function<bool(ScanView&)> run;  // true when the command reports success
    const char* missingMessage;
};

// Only ImportDocument's result is used; the two page commands return void, so their runners return
// a constant false to fit the same loop. ImportDocument has no missing-file text and is skipped by
// that test.
const FileCommand kFileCommands[] = {
    {"ImportDocument", [](ScanView& v) { return v.ImportDocument(); }, nullptr},
    {"AppendPageFromFile",
     [](ScanView& v) {
         v.AppendPageFromFile();
         // The constant false keeps the cancelled-dialog check uniform across entries; it says
         // nothing about whether the page command worked.
         return false;
     },
     "要追加的页文件不存在!"},
    {"InsertPageFromFile",
     [](ScanView& v) {
         v.InsertPageFromFile();
         return false;
     },
     "要插入的页文件不存在!"},
};

// The three answers model a dialog left without a usable path: empty, two spaces, and a single NUL
// character. For each answer every command must report no success, leave DocumentID empty and the
// loaded path unchanged; afterwards the tags, the folder and the message list must be untouched.
TEST_F(ScanViewTest, ACancelledFileDialogChangesNothingAndSaysNothing) {
    const fs::path doc = root / "D1.tif";
    WriteTaggedTiff(doc, {1, 2, 3});
    view->LoadImage(doc.string());
    for (const std::string& answer : {std::string(), std::string("  "), std::string(1, '\0')}) {
        // Replaces the file dialog with a lambda returning the current answer; it captures by
        // reference, so each pass of the outer loop sees its own value.
        view->AskImageFile = [&](QWidget*) { return answer; };
        for (const auto& c : kFileCommands) {
            EXPECT_FALSE(c.run(*view)) << c.name;
            // After a plain LoadImage the identifier is empty, and none of the commands may assign
            // one.
            EXPECT_EQ(view->DocumentID(), "") << c.name;
            EXPECT_EQ(view->ImageFullPath(), doc.string()) << c.name;
        }
    }
    EXPECT_EQ(ReadTags(doc), (std::vector<int>{1, 2, 3}));
    // rfind at position 0 is a prefix test: every entry in root must have a name starting with
    // D1.tif, so any other new file there fails the test.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().rfind("D1.tif", 0), 0u) << entry.path();
    EXPECT_TRUE(host.Messages().empty());
}

// With a path that does not exist, each page command raises exactly one error message with its own
// text, and the open document keeps its tags.
TEST_F(ScanViewTest, AFileThatIsNotThereIsNamedAsMissing) {
    const fs::path doc = root / "D1.tif";
    WriteTaggedTiff(doc, {1, 2, 3});
    view->LoadImage(doc.string());
    view->AskImageFile = [&](QWidget*) { return (home / "gone.tif").string(); };
    for (const auto& c : kFileCommands) {
        // ImportDocument has a null missing-file text in the table, so it is skipped here.
        if (!c.missingMessage) continue;
        // Clears earlier messages so the count and the last text belong to this command only.
        host.Clear();
        c.run(*view);
        ASSERT_EQ(host.Messages().size(), 1u) << c.name;
        EXPECT_EQ(host.Last().text, c.missingMessage);
        EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    }
    EXPECT_EQ(ReadTags(doc), (std::vector<int>{1, 2, 3}));
}

// Page 2 of tags 1,2,3,4 is selected; the expected tags show that insert puts only the file's
// first page, 9, before it, giving 1,9,2,3,4. With IsAppendAllPage(true), append adds both pages
// 9,8 after the last, for seven pages.
TEST_F(ScanViewTest, PagesFromFilesGoBeforeTheSelectedPageOrAfterTheLast) {
    const fs::path doc = root / "D1.tif";
    WriteTaggedTiff(doc, {1, 2, 3, 4});
    const fs::path page = home / "page.tif";
    WriteTaggedTiff(page, {9, 8});
    view->LoadImage(doc.string());
    view->GotoPage(2);
    // The path is padded with a space on each side; the commands must trim it to find the file.
    view->AskImageFile = [&](QWidget*) { return " " + page.string() + " "; };
    view->InsertPageFromFile();
    EXPECT_EQ(ReadTags(doc), (std::vector<int>{1, 9, 2, 3, 4}));
    view->IsAppendAllPage(true);
    view->AppendPageFromFile();
    EXPECT_EQ(ReadTags(doc), (std::vector<int>{1, 9, 2, 3, 4, 9, 8}));
    EXPECT_EQ(view->PageCount(), 7);
    // Page commands from files leave ScanMode at 0.
    EXPECT_EQ(view->ScanMode(), 0);
    EXPECT_TRUE(host.Messages().empty());
}

// Each of a PNG and a TIFF becomes a new document stored as root/<DocumentID>.tif, with the first
// page selected and all eight actions enabled.
TEST_F(ScanViewTest, ImportConvertsAnImageFileIntoANewDocument) {
    const fs::path png = home / "in.png";
    // Leptonica image of 120x80 pixels at 32 bits per pixel, filled with one value and written as
    // PNG; it must import as one page.
    Pix* pix = pixCreate(120, 80, 32);
    pixSetAllArbitrary(pix, 0x33669900);
    ASSERT_EQ(pixWrite(png.c_str(), pix, IFF_PNG), 0);
    pixDestroy(&pix);
    const fs::path tiff = home / "in.tif";
    WriteTaggedTiff(tiff, {4, 5, 6});
    // The lambda captures source by reference; the loop variable lives through each ImportDocument
    // call that uses it.
    for (const fs::path& source : {png, tiff}) {
        view->AskImageFile = [&](QWidget*) { return source.string(); };
        ASSERT_TRUE(view->ImportDocument()) << source;
        ASSERT_FALSE(view->DocumentID().empty());
        EXPECT_EQ(view->ImageFullPath(), (root / (view->DocumentID() + ".tif")).string());
        EXPECT_EQ(view->PageCount(), source == png ? 1 : 3);
        EXPECT_EQ(view->SelectedPageNum(), 1);
        EXPECT_EQ(EnabledKeys().size(), 8u);
    }
    // After the loop the current document came from the TIFF, so its tags 4,5,6 must survive the
    // conversion in order.
    EXPECT_EQ(ReadTags(view->ImageFullPath()), (std::vector<int>{4, 5, 6}));
    EXPECT_TRUE(host.Messages().empty());
}

// A file named .png that holds text makes import fail with one error message titled QuireScan.
TEST_F(ScanViewTest, AFailedImportSaysSoAndLeavesNoDocument) {
    const fs::path bad = home / "bad.png";
    quire::test::WriteFile(bad, "not a picture");
    view->AskImageFile = [&](QWidget*) { return bad.string(); };
    EXPECT_FALSE(view->ImportDocument());
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "导入文档失败!");
    EXPECT_EQ(host.Last().title, "QuireScan");
    EXPECT_EQ(host.Last().icon, MsgIcon::Error);
    // The new identifier stays; no file was left under it.
    EXPECT_FALSE(view->DocumentID().empty());
    EXPECT_EQ(view->ImageFullPath(), (root / (view->DocumentID() + ".tif")).string());
    EXPECT_TRUE(fs::is_empty(root));
}

// ViewDocument shows the pages but hides the toolbar and leaves ImageFullPath empty, while the
// ShowToolbar flag stays true; setting it again brings the toolbar back.
TEST_F(ScanViewTest, ViewDocumentHidesTheToolbarWithoutChangingShowToolbar) {
    // The view must be shown, since isVisible is false for every child of a hidden window.
    view->show();
    view->ShowToolbar(true);
    EXPECT_TRUE(view->tlDoc->isVisible());
    const fs::path doc = root / "D1.tif";
    WriteDocument(doc, {10, 20});
    view->ViewDocument(doc.string());
    EXPECT_FALSE(view->tlDoc->isVisible());
    EXPECT_TRUE(view->ShowToolbar());
    EXPECT_EQ(view->PageCount(), 2);
    // A document opened with ViewDocument gets no path.
    EXPECT_EQ(view->ImageFullPath(), "");
    view->ShowToolbar(true);
    EXPECT_TRUE(view->tlDoc->isVisible());
}

// Opening the panel changes the layout; the selected page must still be 2 after both opening and
// closing it.
TEST_F(ScanViewTest, OpeningAndClosingThePanelKeepsTheSelectedPage) {
    view->show();
    const fs::path doc = root / "D1.tif";
    WriteDocument(doc, {10, 20, 30});
    view->LoadImage(doc.string());
    view->GotoPage(2);
    ShowPanel();
    EXPECT_EQ(view->SelectedPageNum(), 2);
    view->ShowScanProfile(false);
    EXPECT_EQ(view->SelectedPageNum(), 2);
}

// With toolbar and panel shown, the viewer lies right of the panel, reaches the view's right edge,
// starts under the toolbar, and shares the panel's top and height; closing the panel returns the
// viewer to x = 0.
TEST_F(ScanViewTest, TheLayoutKeepsTheViewerBesideThePanelAndBelowTheToolbar) {
    view->show();
    EXPECT_EQ(view->ImageView1->geometry().left(), 0);
    EXPECT_EQ(view->ImageView1->width(), view->width());
    view->ShowToolbar(true);
    ShowPanel();
    EXPECT_TRUE(view->fraScanProfile->isVisible());
    const QRect viewer = view->ImageView1->geometry();
    const QRect panel = view->fraScanProfile->geometry();
    EXPECT_GT(viewer.left(), panel.right());
    // QRect::right() is left + width - 1, so a viewer reaching the edge ends at width() - 1.
    EXPECT_EQ(viewer.right(), view->width() - 1);
    EXPECT_GT(viewer.top(), view->tlDoc->geometry().bottom());
    EXPECT_EQ(panel.top(), viewer.top());
    EXPECT_EQ(panel.height(), viewer.height());
    view->ShowScanProfile(false);
    EXPECT_FALSE(view->fraScanProfile->isVisible());
    EXPECT_EQ(view->ImageView1->geometry().left(), 0);
}

// Overrides Profiles() with two profiles, one rotating none, deskewing and cropping margins, one
// splitting pages into three; tests write the same list back with WriteConfig to restore the file.
class ProfilePanel : public ScanViewTest {
  protected:
    std::vector<ProfileXml> Profiles() const override {
        return {{"Cropped",
                 "<AutoRotate>不旋转</AutoRotate><AutoDeskew>1</AutoDeskew>"
                 "<AutoCrop><Used>1</Used><Left>5</Left><Up>0</Up><Right>7</Right>"
                 "<Bottom>2</Bottom></AutoCrop>"},
                {"Split",
                 "<AutoSplitPage><Used>1</Used><SplitNum>3</SplitNum>"
                 "<Direction>1</Direction></AutoSplitPage>"}};
    }
    // Texts of the list widget's rows, top to bottom.
    std::vector<std::string> Items(QListWidget* list) const {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i)
            items.push_back(list->item(i)->text().toStdString());
        return items;
    }
    // Texts of the scanner-setting combo box in order; its first entry is empty in these tests.
    std::vector<std::string> ComboItems() const {
        std::vector<std::string> items;
        for (int i = 0; i < view->cboScannerSetting->count(); ++i)
            items.push_back(view->cboScannerSetting->itemText(i).toStdString());
        return items;
    }
};

// For the add and the modify button in turn, the click must return with the form modal, in add
// mode only for the add button; a profile written to the file while it is open must be listed once
// the form is rejected.
TEST_F(ProfilePanel, TheProfileFormOpensWithoutALoopOfItsOwnAndTheListsFollowWhenItCloses) {
    view->show();
    for (QPushButton* button : {view->btnAddProfile, view->btnSettingProfile}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The click returns with the form up.
        QTest::mouseClick(button, Qt::LeftButton);
        // activeModalWidget finds the form only because it is modal and the click has already
        // returned; a form that blocked inside the click would still be open and unreachable here.
        auto* form = qobject_cast<frmScanProfile*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->IsAddMode(), button == view->btnAddProfile);
        // Another profile written meanwhile shows once the form closes.
        WriteConfig({{"Cropped", ""}, {"Split", ""}, {"Third", ""}});
        form->reject();
        // Polls in 10 ms steps for up to about two seconds, since the list refresh after the form
        // closes may arrive through the event loop.
        for (int waited = 0; view->lstScanProFile->count() < 3 && waited < 2000; waited += 10)
            QTest::qWait(10);
        EXPECT_EQ(Items(view->lstScanProFile),
                  (std::vector<std::string>{"Cropped", "Split", "Third"}));
        WriteConfig(Profiles());
        // Restores the two-profile file and reloads, so the second button starts from the same
        // lists.
        view->ReloadScanProfiles();
    }
}

// The first profile is current by default and its description has eight lines, with the crop flag
// at index 3 and the margins on the two lines after it.
TEST_F(ProfilePanel, ListsTheProfilesAndDescribesTheSelectedOne) {
    EXPECT_EQ(Items(view->lstScanProFile), (std::vector<std::string>{"Cropped", "Split"}));
    // An empty entry comes first, then the profiles in file order.
    EXPECT_EQ(ComboItems(), (std::vector<std::string>{"", "Cropped", "Split"}));
    ASSERT_TRUE(view->CurrentProfile());
    EXPECT_EQ(view->CurrentProfile()->ScannerName, "Cropped");
    EXPECT_TRUE(view->btnDeleteProfile->isEnabled());
    EXPECT_TRUE(view->btnSettingProfile->isEnabled());
    const auto lines = Items(view->lstScanProfileDesc);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[3], "自动切除边距(厘米):是");
    // Up 0 and Bottom 2 come from the Cropped profile's AutoCrop; the next line carries Left 5 and
    // Right 7.
    EXPECT_EQ(lines[4], "     上:0 下:2");
    EXPECT_EQ(lines[5], "     左:5 右:7");

    Choose("Split");
    EXPECT_EQ(view->CurrentProfile()->ScannerName, "Split");
    // SplitNum 3 and Direction 1 of the Split profile give the last description line.
    EXPECT_EQ(Items(view->lstScanProfileDesc).back(), "  分割成3页 方向:垂直分割");
    // The further selector: its empty entry leaves no current profile.
    view->cboScannerSetting->setCurrentIndex(1);
    emit view->cboScannerSetting->activated(1);
    EXPECT_EQ(view->CurrentProfile()->ScannerName, "Cropped");
    emit view->cboScannerSetting->activated(0);
    // Index 0 is the empty entry.
    EXPECT_FALSE(view->CurrentProfile());
}

// With no profiles the list and description are empty, the combo keeps only its empty entry,
// delete and setting are disabled, and nothing is current; a profile added back is listed and
// current.
TEST_F(ProfilePanel, AfterTheLastProfileIsGoneTheListsAreEmpty) {
    WriteConfig({});
    view->ReloadScanProfiles();
    EXPECT_EQ(view->lstScanProFile->count(), 0);
    EXPECT_EQ(ComboItems(), std::vector<std::string>{""});
    EXPECT_FALSE(view->btnDeleteProfile->isEnabled());
    EXPECT_FALSE(view->btnSettingProfile->isEnabled());
    EXPECT_EQ(view->lstScanProfileDesc->count(), 0);
    EXPECT_FALSE(view->CurrentProfile());
    // A profile added again is listed and current.
    WriteConfig({{"New", ""}});
    view->ReloadScanProfiles();
    EXPECT_EQ(Items(view->lstScanProFile), std::vector<std::string>{"New"});
    EXPECT_EQ(view->CurrentProfile()->ScannerName, "New");
    EXPECT_TRUE(host.Messages().empty());
}

// Delete acts at once with no confirmation: row 1, Split, leaves both the list and the file, then
// the second click removes Cropped and the panel reaches its empty state.
TEST_F(ProfilePanel, TheDeleteButtonRemovesTheSelectedProfileAtOnceAndReloads) {
    view->lstScanProFile->setCurrentRow(1);
    QTest::mouseClick(view->btnDeleteProfile, Qt::LeftButton);
    EXPECT_EQ(Items(view->lstScanProFile), std::vector<std::string>{"Cropped"});
    // The raw file text must no longer contain the Split element.
    EXPECT_EQ(quire::test::ReadFile(home / "ScannerConfig.xml").find("<Split>"), std::string::npos);

    QTest::mouseClick(view->btnDeleteProfile, Qt::LeftButton);
    EXPECT_EQ(view->lstScanProFile->count(), 0);
    EXPECT_EQ(ComboItems(), std::vector<std::string>{""});
    EXPECT_FALSE(view->btnDeleteProfile->isEnabled());
    EXPECT_FALSE(view->btnSettingProfile->isEnabled());
    EXPECT_TRUE(host.Messages().empty());
}

// Reloading without a file raises one message and keeps the lists loaded before.
TEST_F(ProfilePanel, AMissingConfigurationIsReportedAndKeepsTheProfiles) {
    fs::remove(home / "ScannerConfig.xml");
    view->ReloadScanProfiles();
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Last().text, "找不到扫描仪配置文件！");
    EXPECT_EQ(Items(view->lstScanProFile), (std::vector<std::string>{"Cropped", "Split"}));
}

// Opening the panel starts a scanner lookup with scan buttons disabled; the SANE test device's
// name then shows in black. An unknown device shows the unavailable text in red and disables all
// three scan buttons; test:0 brings the name back, and Close hides the panel.
TEST_F(ScanViewTest, ThePanelShowsTheScannerOrSaysItIsUnavailable) {
    view->show();
    // The name is looked for off the window thread: the scan buttons wait.
    view->ShowScanProfile(true);
    EXPECT_TRUE(view->IsFindingScanner());
    EXPECT_FALSE(view->btnScanNewDoc->isEnabled());
    WaitForScanner();
    const QString name = view->lblCurrentScannerName->text();
    EXPECT_TRUE(name.contains("frontend-tester")) << name.toStdString();
    EXPECT_TRUE(view->lblCurrentScannerName->styleSheet().contains("black"));
    EXPECT_TRUE(view->btnScanNewDoc->isEnabled());

    std::vector<std::string> offered;
    // Replaces the device dialog: records each offered device name and answers with one not in the
    // list.
    view->ChooseScanner = [&](QWidget*, const std::vector<quire::ScannerDeviceInfo>& devices,
                              const std::string&) {
        for (const auto& d : devices) offered.push_back(d.name);
        return std::string("nosuch:0");
    };
    view->SelectScanner();
    WaitForScanner();
    // test:0 must be among the devices the SANE test backend offers.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "test:0"), offered.end());
    EXPECT_EQ(view->lblCurrentScannerName->text().toStdString(), "选择的扫描仪不可用!");
    EXPECT_TRUE(view->lblCurrentScannerName->styleSheet().contains("red"));
    EXPECT_FALSE(view->btnScanNewDoc->isEnabled());
    EXPECT_FALSE(view->btnScanAppendPage->isEnabled());
    EXPECT_FALSE(view->btnScanInsertPage->isEnabled());

    view->ChooseScanner = [](QWidget*, const std::vector<quire::ScannerDeviceInfo>&,
                             const std::string&) { return std::string("test:0"); };
    // New-document scanning is switched off before the lookup, so the button stays disabled even
    // though the scanner is found.
    view->CanScanNewDocument(false);
    view->SelectScanner();
    WaitForScanner();
    EXPECT_EQ(view->lblCurrentScannerName->text(), name);
    EXPECT_FALSE(view->btnScanNewDoc->isEnabled());

    QTest::mouseClick(view->btnClose, Qt::LeftButton);
    // closed counts close notices from the view; one click must give exactly one.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(view->ShowScanProfile());
    EXPECT_FALSE(view->fraScanProfile->isVisible());
}

// Each row reads vendor, model, two spaces and the device name in parentheses; the row of the
// current device starts selected and ChosenDevice follows the selection. With no devices
// ChosenDevice is empty and OK is disabled.
TEST(SelectScannerDialog, ListsTheDevicesWithTheCurrentOneSelected) {
    const std::vector<quire::ScannerDeviceInfo> devices = {
        {"test:0", "Noname", "frontend-tester", "virtual device"},
        {"test:1", "Noname", "frontend-tester", "virtual device"}};
    SelectScannerDialog dialog(devices, "test:1");
    ASSERT_EQ(dialog.lstScanners->count(), 2);
    EXPECT_EQ(dialog.lstScanners->item(0)->text().toStdString(),
              "Noname frontend-tester  (test:0)");
    EXPECT_EQ(dialog.ChosenDevice(), "test:1");
    dialog.lstScanners->setCurrentRow(0);
    EXPECT_EQ(dialog.ChosenDevice(), "test:0");

    SelectScannerDialog none({}, "");
    EXPECT_EQ(none.ChosenDevice(), "");
    EXPECT_FALSE(none.findChild<QPushButton*>("cmdOK")->isEnabled());
}

}  // namespace
