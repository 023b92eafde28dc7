/*
 * Builds an ImageView over a fresh temporary home. The fixture creates the home's batch folder and
 * makes it the document root, so tests can write paged TIFFs there and then drive the view's
 * toolbar and page box. Tests read the pane tags, the page list and the day's log, and `events`
 * counts each SelectedPageNumEvent.
 */
#pragma once
// A viewer in a temporary home whose batch folder is the document root, with
// the scripted host installed and SelectedPageNumEvent counted.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <ostream>
#include <string>

#include "ViewingFixtures.h"
#include "scan/store/DocumentRoot.h"
#include "scan/viewing/ImagePane.h"
#include "scan/viewing/ImageView.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

// Lets googletest print QString values, quoted and converted by toStdString, in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace viewing::test {

struct ViewerFixture {
    quire::test::TempHome home;
    quire::test::ScriptedHost host;
    // Must stay declared after `home`, because members are built in declaration order and this
    // path is derived from it.
    std::filesystem::path root = home / "batch";
    ImageView view;
    int events = 0;

    ViewerFixture() {
        std::filesystem::create_directories(root);
        quire::SetDocumentRoot(root.string());
        view.resize(900, 600);
        QObject::connect(&view, &ImageView::SelectedPageNumEvent, [this] { ++events; });
    }
    // Clears the document root so that no later test keeps this fixture's folder as its root.
    ~ViewerFixture() { quire::SetDocumentRoot(""); }

    std::string Document(int pages, const std::string& id = "D1") {
        const auto path = root / (id + ".tif");
        WriteDocument(path, pages);
        return path.string();
    }
    // Finds the toolbar action whose object name is `key`, or null when none matches.
    QAction* Button(const char* key) const { return view.tlPage->findChild<QAction*>(key); }
    QString Tag(int pane) const { return view.Pane(pane)->Tag(); }
    // The tags of both panes, "left|right".
    QString Tags() const { return Tag(0) + "|" + Tag(1); }
    QStringList PageList() const {
        QStringList entries;
        for (int i = 0; i < view.cboPage->count(); ++i) entries << view.cboPage->itemText(i);
        return entries;
    }
    // Replaces the box's text by typing it key by key, then presses Return so the box acts on it
    // as it would on user input.
    void Type(QComboBox* box, const QString& text) {
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
    std::string Log() const { return quire::test::TodayLog(home); }
};

}  // namespace viewing::test
