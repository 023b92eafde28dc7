#pragma once
// A temporary home holding a configuration file, with the scripted host.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace settings::test {

// A configuration as operators keep it: a comment, an element no dialog
// knows, tabs, and a profile without every element.
inline const char* kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<Setting>
	<!-- 本机扫描仪: 请勿删除 -->
	<Scanners>
		<Scanner>
			<ShowScanner>0</ShowScanner>
			<Pixel>1</Pixel>
			<Resolution>200</Resolution>
			<Duplex>0</Duplex>
			<AutoFeed>1</AutoFeed>
			<PageSize>13</PageSize>
			<LMargin>0.5</LMargin>
			<TMargin>0.25</TMargin>
			<WMargin>8</WMargin>
			<HMargin>10.5</HMargin>
			<Vendor>kept as it is</Vendor>
		</Scanner>
	</Scanners>
	<新预处理1>
		<ImageProcess>
			<AutoRotate>向右旋转90度</AutoRotate>
			<AutoDeskew>1</AutoDeskew>
			<AutoClearBlack>1</AutoClearBlack>
			<AutoClearBlack_BlackScale>0.8</AutoClearBlack_BlackScale>
			<AutoClearBlack_AutoCropBlank>0</AutoClearBlack_AutoCropBlank>
			<AutoCrop>
				<Used>1</Used>
				<Left>1</Left>
				<Up>2</Up>
				<Right>3</Right>
				<Bottom>4</Bottom>
			</AutoCrop>
			<AutoMergePage>
				<Used>0</Used>
				<MergePage>True</MergePage>
			</AutoMergePage>
			<AutoSplitPage>
				<Used>1</Used>
				<SplitNum>3</SplitNum>
				<Direction>1</Direction>
			</AutoSplitPage>
			<RizUScanner>
				<DoubleFaceScan>0</DoubleFaceScan>
			</RizUScanner>
		</ImageProcess>
	</新预处理1>
	<新预处理3>
		<ImageProcess>
			<AutoDeskew>0</AutoDeskew>
			<Notes>an element no dialog owns</Notes>
		</ImageProcess>
	</新预处理3>
</Setting>
)";

struct SettingsFixture {
    quire::test::TempHome home;
    quire::test::ScriptedHost host;
    std::filesystem::path file = home / "ScannerConfig.xml";

    SettingsFixture() { quire::test::WriteFile(file, kConfig); }
    std::string Text() const { return quire::test::ReadFile(file); }
    // The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : host.Messages()) texts.push_back(m.text);
        return texts;
    }
};

// Runs `step` once the modal dialog is up, then lets the caller's exec
// return when the step closed it.
inline void WhenModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(0, [step] {
        QWidget* dialog = QApplication::activeModalWidget();
        step(dialog);
        if (dialog && dialog->isVisible()) dialog->close();
    });
}

}  // namespace settings::test
