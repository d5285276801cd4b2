// Sondrel's window with its drive thread, offscreen: while a drive is read
// the window keeps drawing, the "Waiting............" form stands centred and
// drawn, and the controls that act on a drive are held; a close stops the
// read, and does not wait for a drive that never answers.
#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "utility/drive_thread.h"
#include "utility/forms/form_fixture.h"
#include "utility/forms/serve_until.h"
#include "utility/forms/splash_form.h"

namespace qx::test {
namespace {

using utility::TMainForm;

// The recording pages, with the read held in the bad-block page (after the
// "Waiting" form has been shown) until the test lets it go, or, for a drive
// that gives up when stopped, until its request is cancelled.
class HeldPageSet final : public utility::PageSet {
public:
    explicit HeldPageSet(utility::PageSet& pages) : pages_(pages) {}
    void ParseInfo(utility::PageContext& ctx) override { pages_.ParseInfo(ctx); }
    void ParseUSBInfo(utility::PageContext& ctx) override { pages_.ParseUSBInfo(ctx); }
    void ShowSSDInfo(utility::PageContext& ctx) override { pages_.ShowSSDInfo(ctx); }
    void ProcessBadBlockInfo(utility::PageContext& ctx) override {
        entered = true;
        while (!released && !(givesUpWhenStopped && platform::CancelRequested()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pages_.ProcessBadBlockInfo(ctx);
    }
    void GetEraseCount(utility::PageContext& ctx) override { pages_.GetEraseCount(ctx); }
    void ShowFWDebugMessage(utility::PageContext& ctx, int mode) override { pages_.ShowFWDebugMessage(ctx, mode); }

    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    bool givesUpWhenStopped = true;

private:
    utility::PageSet& pages_;
};

class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Every control whose handler sends to a drive, and some that do not.
constexpr const char* kDriveControls[] = {"ScanBn",   "ListView1",      "GetSmartInfoBn", "ReadFwDebugMsgGDP",
                                          "RwTestBn", "DebugEdit",      "DbgSysReadPage", "DbgLDReadPage",
                                          "JumpToLoader", "LoadGDPBn"};
constexpr const char* kWindowControls[] = {"DpdFTLSaveBn", "DetailSaveBn", "SavebadblockinfoBn", "UartLogSaveBtn",
                                           "PageControl1"};

class DriveThreadFormTest : public UtilityFormFixture {
protected:
    // The window on its drive thread, shown and its scan ended, then the
    // first row selected and its read held in the bad-block page.
    TMainForm& ReadHeld() {
        Add(UsbPath(0), NativeUsb("USB1"));
        TMainForm& form = NewForm(held_, &thread_);
        form.show();
        EXPECT_TRUE(ServeUntil([&] { return !form.Logic().Busy(); }));
        EXPECT_EQ(form.findChild<QTreeWidget*>("ListView1")->topLevelItemCount(), 1);
        form.SelectRow(0);
        EXPECT_TRUE(ServeUntil([&] { return held_.entered && splash_->isVisible(); }));
        return form;
    }
    bool Enabled(const char* name) const {
        auto* w = form_->findChild<QWidget*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->isEnabled();
    }
    // A drive thread left waiting ends before the window goes.
    void TearDown() override {
        held_.released = true;
        if (form_) {
            EXPECT_TRUE(ServeUntil([&] { return !form_->Logic().DriveThreadRunning() && !form_->Logic().Busy(); }));
        }
        UtilityFormFixture::TearDown();
    }

    HeldPageSet held_{pages_};
    utility::DriveThread thread_;
};

TEST_F(DriveThreadFormTest, WhileADriveIsReadTheWindowDrawsAndHoldsItsDriveControls) {
    PaintCounter splashPaints;
    splash_->installEventFilter(&splashPaints);
    TMainForm& form = ReadHeld();

    // The waiting form: centred on the desktop, and drawn while the drive is read.
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((splash_->frameGeometry().center() - desk.center()).manhattanLength(), 2)
        << splash_->frameGeometry().x() << "," << splash_->frameGeometry().y() << " " << splash_->frameGeometry().width()
        << "x" << splash_->frameGeometry().height() << " geometry " << splash_->geometry().x() << ","
        << splash_->geometry().y() << " desk " << desk.x() << "," << desk.y() << " " << desk.width() << "x"
        << desk.height();
    EXPECT_TRUE(ServeUntil([&] { return splashPaints.paints > 0; }));
    for (const char* name : kDriveControls) EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : kWindowControls) EXPECT_TRUE(Enabled(name)) << name;
    // The row being read is shown selected.
    auto* list = form.findChild<QTreeWidget*>("ListView1");
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_TRUE(list->currentItem()->isSelected());
    EXPECT_TRUE(form.grab().save(QString(QX_BIN_DIR) + "/../sondrel_reading.png"));
    EXPECT_TRUE(splash_->grab().save(QString(QX_BIN_DIR) + "/../sondrel_waiting.png"));

    held_.released = true;
    ASSERT_TRUE(ServeUntil([&] { return !form.Logic().Busy(); }));
    for (const char* name : kDriveControls) EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled("ResetSmartInfoBn"));   // held or not, it waits for "Get Smart Info"
    EXPECT_FALSE(splash_->isVisible());
    EXPECT_EQ(form.findChild<QLineEdit*>("SNUSBEdit")->text(), "<SNUSBEdit>");
    EXPECT_EQ(form.findChild<QPlainTextEdit*>("DpdFTLMemo")->toPlainText().count('\n'), 8);
    EXPECT_TRUE(prompter_.Texts().empty());
}

// A close while a drive is read stops the read: its requests give up, the
// window closes once it has ended, and its boxes are no longer shown.
TEST_F(DriveThreadFormTest, ACloseStopsTheReadOfAHungDrive) {
    TMainForm& form = ReadHeld();
    form.close();
    EXPECT_TRUE(form.isVisible());   // not before the read has ended
    ASSERT_TRUE(ServeUntil([&] { return !form.isVisible(); }));
    EXPECT_FALSE(form.Logic().Busy());
    EXPECT_FALSE(form.Logic().DriveThreadRunning());
    EXPECT_FALSE(splash_->isVisible());
    EXPECT_TRUE(prompter_.Texts().empty());
}

// A drive whose request the kernel holds (the read ignores the stop): the
// window closes all the same, the thread still waiting.
TEST_F(DriveThreadFormTest, ACloseDoesNotWaitForADriveThatNeverAnswers) {
    held_.givesUpWhenStopped = false;
    TMainForm& form = ReadHeld();
    form.close();
    ASSERT_TRUE(ServeUntil([&] { return !form.isVisible(); }));
    EXPECT_TRUE(form.Logic().DriveThreadRunning());
    EXPECT_FALSE(splash_->isVisible());   // no window of the program stays open
}

}  // namespace
}  // namespace qx::test
