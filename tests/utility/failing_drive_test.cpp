// A drive whose requests end with an error, read right after a healthy one
// through the real pages: nothing of the earlier drive survives in its
// fields, no field shows a value the drive did not give, and the window
// says what it lacks.
#include <gtest/gtest.h>

#include "utility/drive_page_set.h"
#include "utility/support/utility_rack_fixture.h"

namespace qx::test {
namespace {

using utility::EditId;

constexpr EditId kSsdSetting[] = {EditId::FlashmodelEdit, EditId::ChannelEdit,  EditId::CapacityEdit,
                                  EditId::DriverEdit,     EditId::ResPerEdit,   EditId::EccReadEdit,
                                  EditId::EccCopyEdit,    EditId::WearLevelingEdit, EditId::BankMapEdit,
                                  EditId::FwEdit,         EditId::SupportEdit1, EditId::SupportEdit2};

class FailingDriveTest : public UtilityRackFixture {
protected:
    // A: four channels, its own part; B: two channels, another part. Both
    // hold firmware of the generation whose pages they carry.
    static sim::DriveConfig Drive(const char* serial) {
        sim::DriveConfig c = Produced(serial);
        c.systemModel = "849";
        return c;
    }
    void TwoDrives() {
        sim::DriveConfig a = Drive("AAAA");
        a.partNumber = "QXAAAA1111";
        sim::DriveConfig b = Drive("BBBB");
        b.partNumber = "QXBBBB2222";
        b.channels = 2;
        b.capacitySectors = 62'517'168;
        Add(UsbPath(0), a);
        driveB_ = &Add(UsbPath(1), b);
        logic_ = std::make_unique<utility::MainFormLogic>(FolderEnvironment(), view_, prompter_, drivePages_);
        logic_->FormShow();
        ASSERT_EQ(logic_->List().Rows.size(), 2u);
    }
    void Select(int row) {
        logic_->ListView1SelectItem(row == 0 ? 1 : 0, false);
        prompter_.Clear();
        logic_->ListView1SelectItem(row, true);
    }
    utility::DrivePageSet drivePages_;
    sim::SimDrive* driveB_ = nullptr;
};

// Every request after the scan refused, the one way or the other: the
// memory image is not read, so nothing is shown and the window says so.
class SilentDriveTest : public FailingDriveTest, public testing::WithParamInterface<sim::FaultKind> {};

TEST_P(SilentDriveTest, ShowsNothingOfTheDriveBefore) {
    TwoDrives();
    Select(0);
    ASSERT_NE(view_.Text(EditId::FlashmodelEdit).find("QXAAAA1111"), std::string::npos);
    driveB_->AddFault(sim::FaultRule::Of(GetParam()));
    Select(1);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Can't find code block."});
    for (EditId e : kSsdSetting) EXPECT_EQ(view_.Text(e), "") << utility::NameOf(e);
    EXPECT_EQ(view_.AllText().find("QXAAAA1111"), std::string::npos);
    EXPECT_EQ(view_.AllText().find(" mA"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Refused, SilentDriveTest,
                         testing::Values(sim::FaultKind::CheckCondition, sim::FaultKind::AtaError));

// One kind of request refused: the fields it fills say "not read" (or stay
// empty), the others are the drive's own, and one box names what is missing.
struct GapCase {
    const char* name;
    sim::FaultRule fault;
    const char* message;
    std::vector<std::pair<EditId, std::string>> fields;
};

class DriveGapTest : public FailingDriveTest, public testing::WithParamInterface<GapCase> {};

TEST_P(DriveGapTest, FieldsTheDriveDidNotGiveSayNotRead) {
    const GapCase& c = GetParam();
    TwoDrives();
    Select(0);
    driveB_->AddFault(c.fault);
    Select(1);
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{c.message});
    for (const auto& [edit, text] : c.fields) EXPECT_EQ(view_.Text(edit), text) << utility::NameOf(edit);
    EXPECT_EQ(view_.AllText().find("QXAAAA1111"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    OneRequestKind, DriveGapTest,
    testing::Values(
        GapCase{"InformationPage", sim::FaultRule::Of(sim::FaultKind::CheckCondition).OnVendorSub(0x04),
                "Not read from the drive: the information page.",
                {{EditId::FlashmodelEdit, "Flash model : not read (Toshiba)\r\n"},
                 {EditId::DriverEdit, "IO drive current : not read\r\n"},
                 {EditId::ResPerEdit, "Defect block percentage : not read, Reserved block percentage : not read\r\n"},
                 {EditId::ChannelEdit, "Channel number : 2      Total bank : 2"}}},
        // After the scan a selected drive is asked IDENTIFY three times: is
        // it in its loader, its identity, its capacity.
        GapCase{"Capacity", sim::FaultRule::Of(sim::FaultKind::SyscallFails).OnOpcode(0xEC).Skip(2).Times(1),
                "Not read from the drive: the capacity.",
                {{EditId::FlashmodelEdit, "Flash model : QXBBBB2222 (Toshiba)\r\n"},
                 {EditId::CapacityEdit, "Capacity : not read     ECC mode : BCH 40\r\n"}}},
        GapCase{"Identify", sim::FaultRule::Of(sim::FaultKind::AtaError).OnOpcode(0xEC).Skip(1).Times(1),
                "Not read from the drive: the identify data.",
                {{EditId::ModelNameEdit, ""},
                 {EditId::TotalSectorEdit, ""},
                 {EditId::WWNEdit, ""},
                 {EditId::CapacityEdit, "Capacity : 29.8 GBytes     ECC mode : BCH 40\r\n"}}}),
    [](const testing::TestParamInfo<GapCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qx::test
