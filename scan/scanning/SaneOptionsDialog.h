#pragma once
// The scanner's own settings: a generic dialog of every option the device
// offers, shown before a scan when the profile asks for the driver dialog.
// A change goes to the device at once, so options that depend on it (the bit
// depth on the scan mode, say) show their new state; 扫描 starts the scan and
// 取消 cancels it.

#include <QDialog>
#include <functional>

#include "scan/scanning/Scanner.h"

class QFormLayout;
class QWidget;

class SaneOptionsDialog : public QDialog {
    Q_OBJECT
  public:
    SaneOptionsDialog(quire::Scanner& scanner, QWidget* parent = nullptr);

    // Makes scans with ShowUI show this dialog, parented to `parent`.
    static void Install(QWidget* parent = nullptr);
    // Opens the dialog without a loop of its own; `closed` gets whether the
    // operator pressed 扫描.
    static void Open(quire::Scanner& scanner, QWidget* parent, std::function<void(bool)> closed);

  private:
    void Rebuild();
    QWidget* EditorFor(const quire::ScannerOption& option);
    void Apply(const quire::ScannerOption& option, const QString& value);

    quire::Scanner& scanner_;
    QWidget* form_ = nullptr;
};
