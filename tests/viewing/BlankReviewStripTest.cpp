// The review strip of suspected blank pages, driven by the keyboard as an
// operator does: Space toggles the current page, Enter accepts.

#include "scan/viewing/BlankReviewStrip.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Certain candidates start ticked and marked blank; uncertain ones start unticked and marked
// nearly blank.
quire::BlankCandidate Candidate(int page, bool uncertain, double ink) {
    quire::BlankCandidate c;
    c.page = page;
    c.uncertain = uncertain;
    c.ticked = !uncertain;
    c.figures.blank = !uncertain;
    c.figures.nearBlank = uncertain;
    c.figures.inkPerMille = ink;
    return c;
}

// The ticks, in the order of Decisions.
std::vector<bool> Ticks(const std::vector<quire::BlankCandidate>& decisions) {
    std::vector<bool> ticks;
    for (const auto& d : decisions) ticks.push_back(d.ticked);
    return ticks;
}

// A plain white thumbnail.
QImage Picture() {
    QImage picture(40, 60, QImage::Format_Grayscale8);
    picture.fill(255);
    return picture;
}

TEST(BlankReviewStrip, ListsBlankPagesTickedAndNearlyBlankOnesApart) {
    BlankReviewStrip strip;
    strip.SetCandidates(
        {Candidate(2, false, 0.0), Candidate(5, true, 1.25), Candidate(7, false, 0.02)},
        {Picture(), Picture()});  // the third has no picture
    // The two certain pages go to the blank list and the uncertain one to the near-blank list.
    ASSERT_EQ(strip.lstBlank->count(), 2);
    ASSERT_EQ(strip.lstNearBlank->count(), 1);
    EXPECT_EQ(strip.lstBlank->item(0)->text(), QStringLiteral("第2页\n墨迹 0.00‰"));
    EXPECT_EQ(strip.lstBlank->item(1)->text(), QStringLiteral("第7页\n墨迹 0.02‰"));
    EXPECT_EQ(strip.lstNearBlank->item(0)->text(), QStringLiteral("第5页（不确定）\n墨迹 1.25‰"));
    EXPECT_EQ(strip.lstBlank->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(strip.lstNearBlank->item(0)->checkState(), Qt::Unchecked);
    // Page 7, the third candidate, has no picture, yet its item still carries an icon.
    EXPECT_FALSE(strip.lstBlank->item(1)->icon().isNull());
    // Decisions keep the candidates' order (2, 5, 7), not the order of the lists.
    EXPECT_EQ(Ticks(strip.Decisions()), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(strip.Decisions()[1].page, 5);
    // Both lists must have accessible names, and a failure prints the widget's object name.
    for (QWidget* w : std::initializer_list<QWidget*>{strip.lstBlank, strip.lstNearBlank}) {
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
}

TEST(BlankReviewStrip, SpaceTogglesTheCurrentPageAndEnterAccepts) {
    BlankReviewStrip strip;
    strip.SetCandidates({Candidate(1, false, 0), Candidate(3, false, 0), Candidate(4, true, 2)},
                        {});
    strip.show();
    QSignalSpy accepted(&strip, &BlankReviewStrip::accepted);
    // Right moves from page 1 to page 3, and Space clears page 3's tick.
    QTest::keyClick(strip.lstBlank, Qt::Key_Right);
    QTest::keyClick(strip.lstBlank, Qt::Key_Space);
    EXPECT_EQ(Ticks(strip.Decisions()), (std::vector<bool>{true, false, false}));
    // Space ticks page 3 again, Space in the near-blank list ticks page 4, and Left returns to
    // page 1, whose tick Space then clears.
    QTest::keyClick(strip.lstBlank, Qt::Key_Space);
    QTest::keyClick(strip.lstNearBlank, Qt::Key_Space);
    QTest::keyClick(strip.lstBlank, Qt::Key_Left);
    QTest::keyClick(strip.lstBlank, Qt::Key_Space);
    EXPECT_EQ(Ticks(strip.Decisions()), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(accepted.count(), 0);
    // Toggling never emits accepted; only Enter does.
    QTest::keyClick(strip.lstNearBlank, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
}

TEST(BlankReviewStrip, AnEmptyGroupIsNotShown) {
    BlankReviewStrip strip;
    strip.SetCandidates({Candidate(1, false, 0)}, {});
    strip.show();
    EXPECT_TRUE(strip.lstBlank->isVisible());
    EXPECT_FALSE(strip.lstNearBlank->isVisible());
    EXPECT_FALSE(strip.lblNearBlank->isVisible());
    // The second call replaces the first set entirely, so only the new uncertain page remains,
    // unticked.
    strip.SetCandidates({Candidate(2, true, 3)}, {});
    EXPECT_FALSE(strip.lstBlank->isVisible());
    EXPECT_TRUE(strip.lstNearBlank->isVisible());
    EXPECT_EQ(Ticks(strip.Decisions()), std::vector<bool>{false});
}

TEST(BlankReviewStrip, TheDialogAcceptsByEnterAndCancelsByItsButton) {
    for (bool accept : {true, false}) {
        frmBlankReview dialog(QStringLiteral("确定后删除勾选的页。"));
        dialog.strip->SetCandidates({Candidate(1, false, 0), Candidate(2, false, 0)}, {});
        EXPECT_TRUE(dialog.lblAction->text().startsWith(QStringLiteral("确定后删除勾选的页。")));
        // exec blocks until the dialog closes, so a zero-delay timer sends the keys once its event
        // loop runs.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClick(dialog.strip->lstBlank, Qt::Key_Space);
            if (accept) {
                // Key_Enter here and Key_Return in the earlier test both accept.
                QTest::keyClick(dialog.strip->lstBlank, Qt::Key_Enter);
            } else {
                dialog.cmdCancel->click();
            }
        });
        EXPECT_EQ(dialog.exec(), accept ? QDialog::Accepted : QDialog::Rejected);
        // Both outcomes keep the toggled ticks, so cancelling does not restore page 1.
        EXPECT_EQ(Ticks(dialog.strip->Decisions()), (std::vector<bool>{false, true}));
    }
}

}  // namespace
