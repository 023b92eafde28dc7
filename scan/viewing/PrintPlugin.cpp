// libquireprint.so: Qt's printing for programs that do not run Qt
// themselves. A job in such a program starts a window-less Qt application
// for its own life.

#include "scan/viewing/PrintPlugin.h"

#include <QGuiApplication>
#include <memory>

#include "scan/viewing/SheetPrinter.h"

namespace {

class PluginJob final : public quire::imaging::SheetSink {
  public:
    explicit PluginJob(const quire::imaging::PrintTarget& target) {
        if (!QCoreApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        }
        sheets_ = std::make_unique<SheetPrinter>(target);
    }
    void PrintPage(const DibRecord& page) override { sheets_->PrintPage(page); }
    void Finish() override { sheets_->Finish(); }

  private:
    int argc_ = 1;
    char name_[6] = "quire";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
    // Ends before the application.
    std::unique_ptr<SheetPrinter> sheets_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) quire::imaging::SheetSink*
quire_open_sheet_printer_v1(const quire::imaging::PrintTarget& target) {
    return new PluginJob(target);
}
