/*
 * Keeps an entry box placed over the run of blanks in a button's or label's caption. KeepInCaption
 * creates a placer owned by the box, so it is destroyed along with the box; the placer filters the
 * host's events and re-places the box whenever the host moves, resizes, shows or changes font.
 * Place measures the caption with the host's font: the box starts one space after the text before
 * the run and spans the run less a space at each end.
 */
#include "scan/scanning/CaptionBox.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

namespace {

class CaptionBoxPlacer : public QObject {
  public:
    CaptionBoxPlacer(QWidget* host, QWidget* box, const QString& before)
        : QObject(box), host_(host), box_(box), before_(before) {
        host->installEventFilter(this);
        Place();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::FontChange:
                Place();
                break;
            default:
                break;
        }
        // Returning false lets the host handle every event as usual; the filter only watches.
        return false;
    }

  private:
    // Where the caption's text starts inside the host.
    int TextStart() const {
        if (auto* button = qobject_cast<QAbstractButton*>(host_)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const auto element = qobject_cast<QWidget*>(button)->inherits("QRadioButton")
                                     ? QStyle::SE_RadioButtonContents
                                     : QStyle::SE_CheckBoxContents;
            // The style's contents rectangle leaves out the check or radio indicator, so the
            // caption's left edge is measured after it.
            return button->style()->subElementRect(element, &option, button).left();
        }
        if (auto* label = qobject_cast<QLabel*>(host_)) return label->contentsRect().left();
        return 0;
    }

    QString Caption() const {
        if (auto* button = qobject_cast<QAbstractButton*>(host_)) return button->text();
        if (auto* label = qobject_cast<QLabel*>(host_)) return label->text();
        return {};
    }

    // The box fills the blank run, a space short of each end.
    void Place() {
        const QFontMetrics metrics(host_->font());
        const QString caption = Caption();
        // The blank run begins right after `before` and ends at the first non-space; a caption
        // that does not start with `before` is not checked.
        qsizetype end = before_.size();
        while (end < caption.size() && caption[end] == QLatin1Char(' ')) ++end;
        const int space = metrics.horizontalAdvance(QLatin1Char(' '));
        const int run =
            metrics.horizontalAdvance(caption.mid(before_.size(), end - before_.size()));
        const int x = TextStart() + metrics.horizontalAdvance(before_) + space;
        const int height = box_->sizeHint().height();
        // The host's x and y are in its parent's coordinates, which is why box and host must share
        // a parent. Example: a six-space run with a 4-pixel space is 24 wide, less 8 gives 16, so
        // the box gets the 24-pixel minimum; it is vertically centred on the host.
        box_->setGeometry(host_->x() + x, host_->y() + (host_->height() - height) / 2,
                          std::max(24, run - 2 * space), height);
        // Raised so the box is drawn over the host rather than behind it.
        box_->raise();
    }

    QWidget* host_;
    QWidget* box_;
    QString before_;
};

}  // namespace

void KeepInCaption(QWidget* host, QWidget* box, const QString& before) {
    new CaptionBoxPlacer(host, box, before);
}
