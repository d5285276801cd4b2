// The engineering functions on the station window over a simulated rack: a
// drive whose commands end with an error changes nothing of the flash
// settings, on the screen, in the settings file or in what the station saves
// at exit; and no dialog reaches a drive while a round has it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <map>
#include <vector>

#include "sim/rack/sim_rack.h"
#include "station/engineering/drive_access.h"
#include "station/forms/engineering/flash_info_form.h"
#include "station/forms/engineering/read_flash_form.h"
#include "station/forms/main/port_panel.h"
#include "station/forms/settings/settings_area.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"

namespace qx::test {
namespace {

using station::StartOutcome;

// Channel, bank and drive current other than the drive reports, so that a
// detection that applied anything shows in the file.
const std::string kSettings =
    "[Setting]\r\nTimeOut=5\r\n[FlashSetting]\r\nFlashUniName=WBG\r\nChannel=2\r\nBank=1\r\nDrvCurrent=1\r\n"
    "[TestItems]\r\nEnFlashModule=1\r\nEnSataTest=1\r\nEnFlashTest=1\r\nEnDramTest=1\r\n";

// Closes the detection's result dialog each time it opens, for as long as it
// lives; counts how often it did.
class ResultDialogCloser {
public:
    ResultDialogCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<station::TFlashInfoFrom*>(QApplication::activeModalWidget());
            if (!dialog) return;
            ++closed_;
            Child<QPushButton>(*dialog, "FormCloseBtn")->click();
        });
        timer_.start(0);
    }
    int Closed() const { return closed_; }

private:
    QTimer timer_;
    int closed_ = 0;
};

class EngineeringStationTest : public MainFormTest {
protected:
    // The window as an engineer finds it: pages unlocked, the drives found.
    void StartStation() {
        hooks_.applySettingsLock = [] {};
        ASSERT_EQ(Start(), StartOutcome::Ready);
        form_->show();
        form_->FormShow();
        form_->RefreshBtnClick();
        prompter_.Clear();
    }

    sim::SimDrive& DriveOnPort1() {
        sim::SimDrive* drive = machine_->Rack().Find(DrivePath(1));
        EXPECT_NE(drive, nullptr);
        return *drive;
    }

    // Every choice and text of the settings pages, by control name.
    std::map<std::string, std::string> Fields() const {
        std::map<std::string, std::string> fields;
        for (const QComboBox* box : form_->Area().findChildren<QComboBox*>())
            fields[box->objectName().toStdString()] = box->currentText().toStdString();
        for (const QLineEdit* edit : form_->Area().findChildren<QLineEdit*>())
            if (!edit->objectName().isEmpty()) fields[edit->objectName().toStdString()] = edit->text().toStdString();
        return fields;
    }

    std::string SettingsFile() const { return ReadAll(programDir_.path() / "QXMPTOOL.ini"); }
    void WriteSettingsFile(const std::string& text) { std::ofstream(programDir_.path() / "QXMPTOOL.ini") << text; }
};

struct DetectFault {
    const char* name;
    sim::FaultRule rule;
};

// From the first request, from the program download on, and on the read of
// the detection's result (its command, or on the SATA path its data phase).
std::vector<DetectFault> DetectFaults(bool usb) {
    constexpr std::uint8_t kDetectResult = 0x05;
    std::vector<DetectFault> faults = {
        {"ata from the first request", sim::FaultRule::Of(sim::FaultKind::AtaError)},
        {"ata from the fourth request", sim::FaultRule::Of(sim::FaultKind::AtaError).Skip(3)},
        {"ata on the result", sim::FaultRule::Of(sim::FaultKind::AtaError).OnVendorSub(kDetectResult)},
        {"check on the result", sim::FaultRule::Of(sim::FaultKind::CheckCondition).OnVendorSub(kDetectResult)},
    };
    if (!usb)
        faults.push_back({"check on the result's data",
                          sim::FaultRule::Of(sim::FaultKind::CheckCondition).OnVendorSub(kDetectResult).Skip(1)});
    return faults;
}

class FailedAutoDetectTest : public EngineeringStationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedAutoDetectTest, ChangesNoSettingNowOrAtExit) {
    LoadRack({Drive(GetParam())}, 2);
    // What a station that never detected saves at exit.
    WriteSettingsFile(kSettings);
    StartStation();
    form_->ShutDown();
    form_.reset();
    const std::string untouched = SettingsFile();

    for (const DetectFault& f : DetectFaults(GetParam())) {
        SCOPED_TRACE(f.name);
        StartStation();
        DriveOnPort1().AddFault(f.rule);
        const auto before = Fields();
        // A result dialog would be a detection taken as good: closed, told.
        const ResultDialogCloser closer;
        auto* detect = Child<QPushButton>(*form_, "FlashAutoDetectBtn");
        ASSERT_TRUE(detect->isEnabled());
        detect->click();
        EXPECT_EQ(prompter_.Texts(),
                  (std::vector<std::string>{"Not found, check your flash list!!",
                                            "Flash's CE:0\nFlash's Maker Code:0\nFlash's Device Code:0\nFlash's "
                                            "3rd Code:0\nFlash's 4th Code:0\nFlash's 5th Code:0\nSSD's total "
                                            "channel:0\nSSD's total bank:0\n"}));
        EXPECT_EQ(closer.Closed(), 0);
        EXPECT_EQ(Fields(), before);
        EXPECT_EQ(SettingsFile(), untouched);
        EXPECT_TRUE(detect->isEnabled());
        form_->ShutDown();
        EXPECT_EQ(SettingsFile(), untouched) << "the exit saved what the failed detection left";
        form_.reset();
        DriveOnPort1().ClearFaults();
        DriveOnPort1().SetState(sim::ControllerState::Loader);
        DriveOnPort1().SetVendorMode(true);
    }

    // The same drive answering: the detection applies and writes its keys.
    StartStation();
    const ResultDialogCloser closer;
    Child<QPushButton>(*form_, "FlashAutoDetectBtn")->click();
    EXPECT_EQ(closer.Closed(), 1);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{});
    const std::string detected = SettingsFile();
    EXPECT_NE(detected.find("Channel=4\r\nBank=2\r\nDrvCurrent=3\r\n"), std::string::npos) << detected;
}

INSTANTIATE_TEST_SUITE_P(Paths, FailedAutoDetectTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& path) { return path.param ? "Usb" : "Sata"; });

// A page read of the viewer: the vendor block of sub-opcode 0x89 at the
// block, wherever the path carries it (the CDB, or the tunnel's command
// sector).
bool ReadsBlock(const sim::LoggedRequest& r, std::uint16_t block) {
    const std::vector<std::uint8_t>& b = !r.cdb.empty() && r.cdb[0] == 0xFF ? r.cdb : r.dataOut;
    return b.size() >= 7 && b[0] == 0xFF && b[2] == 0x89 && (b[5] << 8 | b[6]) == block;
}

// The viewer opened before a round: while the round runs its read buttons
// are held and a press is refused without a command to the drive; after the
// round it reads again.
TEST_F(EngineeringStationTest, TheFlashPageViewerReachesNoDriveOfARound) {
    LoadRack({Drive(false)}, 2);
    machine_->Rack().Log().SetEnabled(true);
    StartStation();
    // The port's "?" chooses the viewer's drive (its details box closed).
    WhenModal([] {
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    form_->MyBitBtnClick(0);
    prompter_.Clear();
    constexpr std::uint16_t kBlock = 1234;
    const auto readsOfTheViewer = [&] {
        int n = 0;
        for (const sim::LoggedRequest& r : machine_->Rack().Log().For(DrivePath(1))) n += ReadsBlock(r, kBlock);
        return n;
    };

    bool pressedInRound = false;
    bool heldInRound = false;
    std::string passed;
    int memoLines = 0;
    WhenModal([&] {
        auto* viewer = form_->findChild<station::TReadFlashForm*>();
        ASSERT_NE(viewer, nullptr);
        auto* read = Child<QPushButton>(*viewer, "ReadDataButton");
        EXPECT_TRUE(read->isEnabled());
        Child<QLineEdit>(*viewer, "BankLabeledEdit")->setText("0");
        Child<QLineEdit>(*viewer, "BlockLabeledEdit")->setText(QString::number(kBlock));
        Child<QLineEdit>(*viewer, "PageLabeledEdit")->setText("0");
        Child<QLineEdit>(*viewer, "PageCountLabeledEdit")->setText("1");
        // The round started under the open viewer, as the automatic start
        // does; once it holds the buttons, the press comes anyway.
        auto* during = new QTimer(viewer);
        QObject::connect(during, &QTimer::timeout, viewer, [&, viewer, during, read] {
            if (read->isEnabled()) return;
            during->stop();
            heldInRound = !Child<QPushButton>(*viewer, "ReadSectorButton")->isEnabled();
            SaveGrab(*viewer, "read_flash_form_in_round");
            viewer->ReadDataButtonClick();
            pressedInRound = true;
        });
        during->start(0);
        form_->ExecuteBtnClick();
        during->stop();
        passed = form_->Panel(0)->Caption();
        SaveGrab(*viewer, "read_flash_form_after_round");
        EXPECT_TRUE(read->isEnabled()) << "the round's end gives the buttons back";
        read->click();
        memoLines = Child<QPlainTextEdit>(*viewer, "FlashDataMemo0")->blockCount();
        viewer->close();
    });
    Child<QToolButton>(*form_, "SpeedButton3")->click();

    EXPECT_TRUE(pressedInRound) << "the round never held the viewer's buttons";
    EXPECT_TRUE(heldInRound);
    EXPECT_EQ(passed, "Pass");
    ASSERT_FALSE(prompter_.Texts().empty());
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{station::kDrivesInRoundText});
    EXPECT_EQ(readsOfTheViewer(), 4) << "one read of each channel, after the round";
    EXPECT_GT(memoLines, 1);
}

// Auto Detect asks the same question: pressed during a round, it is refused
// before anything is sent or changed.
TEST_F(EngineeringStationTest, AutoDetectRefusedWhileARoundHasTheDrives) {
    LoadRack({Drive(false)}, 2);
    StartStation();
    auto* detect = Child<QPushButton>(*form_, "FlashAutoDetectBtn");
    bool pressedInRound = false;
    std::map<std::string, std::string> before, after;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        // The round has locked the pages the button is on; its handler is
        // asked anyway, as a call from inside the round's events would.
        if (form_->Area().isEnabled()) return;
        during.stop();
        const ResultDialogCloser closer;
        before = Fields();
        emit detect->clicked(false);
        after = Fields();
        pressedInRound = closer.Closed() == 0;
    });
    during.start(0);
    form_->ExecuteBtnClick();
    during.stop();
    EXPECT_TRUE(pressedInRound) << "the round never locked the pages, or the result dialog opened";
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{station::kDrivesInRoundText});
    EXPECT_EQ(after, before);
    EXPECT_EQ(form_->Panel(0)->Caption(), "Pass");
}

}  // namespace
}  // namespace qx::test
