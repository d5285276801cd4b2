// The serial in a drive's log row is the one the drive carries, through the
// whole station on a rack: a firmware update keeps each drive's own serial
// on either front end or fails the drive (never a drive produced with an
// empty serial or another drive's), and a scanned code longer than a drive
// carries is refused where it is typed.
#include <QPushButton>

#include <filesystem>
#include <sstream>
#include <utility>

#include "sim/model/sim_firmware_image.h"
#include "sim/rack/sim_drive.h"
#include "station_forms/form_test_support.h"
#include "station_forms/main/main_form_fixture.h"
#include "station_forms/main/prompt_records.h"

namespace qx::test {
namespace {

// One production-log row: port (1-based), serial and result.
struct LoggedDrive {
    int port = 0;
    std::string serial;
    std::string result;
};

class CarriedSerialRoundTest : public MainFormTest {
protected:
    static constexpr char kProduce[] = "EnPreFormat=1\nEnDownload=1\nEnFormat=1\n";

    // Four drives: behind the bridge on ports 1 and 3, on the controller's
    // own USB on ports 2 and 4. Two new ones wait in their loader: drive 5
    // (own USB) beside port 4, drive 6 (bridge, no serial of its own) beside
    // port 3.
    void SetUp() override {
        MainFormTest::SetUp();
        for (const auto& e : std::filesystem::directory_iterator(QX_BIN_DIR))
            if (e.path().filename().string().rfind("SYS_", 0) == 0)
                std::filesystem::copy_file(e.path(), programDir_.path() / e.path().filename());
        {
            sim::SimRack rack;
            for (int i = 1; i <= 6; ++i) {
                sim::DriveConfig c = Drive(i == 2 || i == 4 || i == 5);
                c.serial = i == 6 ? "" : "QXNEW" + std::to_string(i);
                rack.AddDrive(DrivePath(i), c);
            }
            ASSERT_TRUE(rack.SaveState(rackDir_.path().string()));
        }
        std::ofstream(rackDir_.path() / "rack.ini", std::ios::app)
            << "[usb]\nroot=6\nport=0.1 drive01\nport=0.2 drive02\nport=0.3 drive03\nport=0.4 drive04\n"
               "port=0.4 drive05 unplugged\nport=0.3 drive06 unplugged\n";
        std::string error;
        machine_ = sim::SimMachine::LoadFolder(rackDir_.path().string(), &error);
        ASSERT_TRUE(machine_) << error;
        machine_->Install();
    }

    // The station started on its settings, its window shown (one that was
    // open is closed first: it saves its settings as it closes).
    void Open(const std::string& setting) {
        form_.reset();
        WriteSettings(setting, kProduce);
        ASSERT_EQ(Start(), station::StartOutcome::Ready);
        form_->show();
        form_->FormShow();
    }
    // A serial as IDENTIFY carries it: its field padded with blanks.
    static std::string Padded(const std::string& serial) { return serial + std::string(20 - serial.size(), ' '); }

    void Scan(const std::string& code) { ScanNext(prompter_, code); }
    QPushButton* StartButton() const { return Child<QPushButton>(*form_, "ExecuteBtn"); }
    sim::SimDrive& DriveAt(int n) const { return *machine_->Rack().Find(DrivePath(n)); }
    // The serial the firmware in a drive's code blocks answers with.
    std::string Carried(int n) const {
        sim::SimDrive& d = DriveAt(n);
        auto hold = d.Lock();
        return sim::CarriedSerial(std::as_const(d).Model()).value_or("");
    }

    // The production log's rows, in order.
    std::vector<LoggedDrive> Rows() const {
        std::vector<LoggedDrive> rows;
        std::istringstream in(ReadAll(form_->Results().LogFile().LogFileName));
        std::string line;
        std::getline(in, line);   // the header
        while (std::getline(in, line)) {
            std::vector<std::string> cells;
            std::istringstream split(line);
            for (std::string c; std::getline(split, c, '\t');) cells.push_back(c);
            if (cells.size() < 9) continue;
            while (!cells.empty() && (cells.back().empty() || cells.back() == "\r")) cells.pop_back();
            rows.push_back({std::stoi(cells[1]), cells[7], cells.back()});
        }
        return rows;
    }
    // The last round's rows: the last n.
    std::vector<LoggedDrive> LastRows(std::size_t n) const {
        std::vector<LoggedDrive> rows = Rows();
        EXPECT_GE(rows.size(), n);
        if (rows.size() > n) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(n));
        return rows;
    }
};

// The first round gives the four drives their codes; the station is started
// again for a firmware update, and the new drives are swapped in on ports 3
// and 4. Each drive in its firmware keeps the serial it carries, on the
// bridge and on its own USB alike; a drive in its loader, whose firmware
// cannot say its serial, fails "Set Serial" and is not given an empty one.
TEST_F(CarriedSerialRoundTest, AFirmwareUpdateKeepsEachDrivesOwnSerialOrFailsIt) {
    Open("EnBarCode=1\nBarCodeInputMode=0\n");
    for (const char* code : {"SN-1", "SN-2", "SN-3", "SN-4"}) Scan(code);
    form_->RefreshBtnClick();
    ASSERT_TRUE(StartButton()->isEnabled());
    StartButton()->click();
    for (int d = 1; d <= 4; ++d) ASSERT_EQ(Carried(d), "SN-" + std::to_string(d)) << d;

    prompter_.Clear();
    Open("EnUpdateFirmwareMode=1\n");
    ASSERT_TRUE(machine_->Unplug(DrivePath(3)));
    ASSERT_TRUE(machine_->Plug(DrivePath(6)));
    ASSERT_TRUE(machine_->Unplug(DrivePath(4)));
    ASSERT_TRUE(machine_->Plug(DrivePath(5)));
    form_->RefreshBtnClick();
    ASSERT_TRUE(StartButton()->isEnabled());
    StartButton()->click();
    EXPECT_EQ(BoxTexts(prompter_), std::vector<std::string>{});

    const std::vector<LoggedDrive> rows = LastRows(4);
    ASSERT_EQ(rows.size(), 4u);
    // The drive's own serial keeps its padding, as IDENTIFY gives it.
    const std::pair<std::string, std::string> expected[] = {
        {Padded("SN-1"), "Pass"}, {Padded("SN-2"), "Pass"}, {"", "P08"}, {"", "P08"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].port);
        EXPECT_EQ(rows[i].serial, expected[i].first);
        EXPECT_EQ(rows[i].result, expected[i].second);
    }
    EXPECT_EQ(Carried(1), "SN-1");
    EXPECT_EQ(Carried(2), "SN-2") << "the drive on its own USB lost its serial";
    EXPECT_EQ(Carried(5), "") << "a drive in its loader was given a serial";
    EXPECT_EQ(Carried(6), "") << "a drive in its loader was given a serial";
    SaveGrab(*form_, "carried_serial_update_round");
}

// Per-port codes: a code longer than the 20 characters a drive carries is
// refused in its prompt, which says why and asks again; the drive is
// produced with the code scanned next, and its row names what it carries.
TEST_F(CarriedSerialRoundTest, ACodeLongerThanADriveCarriesIsAskedAgain) {
    const std::string longCode = "SN-LONG-0123456789-21";
    const std::string code20 = "SN-0123456789-ABCDEF";
    ASSERT_EQ(longCode.size(), 21u);
    ASSERT_EQ(code20.size(), 20u);
    Open("EnBarCode=1\nBarCodeInputMode=0\n");
    Scan(longCode);
    prompter_.Answer(ui::BoxAnswer::Ok);
    Scan(code20);
    for (const char* code : {"SN-2", "SN-3", "SN-4"}) Scan(code);
    form_->RefreshBtnClick();
    EXPECT_EQ(BarcodeCaptions(prompter_),
              (std::vector<std::string>{"Please Input the SN(Port1)", "Please Input the SN(Port1)",
                                        "Please Input the SN(Port2)", "Please Input the SN(Port3)",
                                        "Please Input the SN(Port4)"}));
    EXPECT_EQ(BoxTexts(prompter_),
              std::vector<std::string>{"The SN is longer than 20 characters (21)!! Please Input the SN again."});
    ASSERT_TRUE(StartButton()->isEnabled());
    StartButton()->click();
    const std::vector<LoggedDrive> rows = LastRows(4);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].serial, code20);
    EXPECT_EQ(rows[0].result, "Pass");
    EXPECT_EQ(Carried(1), code20);
    for (const LoggedDrive& r : Rows()) EXPECT_EQ(r.serial.find("SN-LONG"), std::string::npos) << r.port;
}

}  // namespace
}  // namespace qx::test
