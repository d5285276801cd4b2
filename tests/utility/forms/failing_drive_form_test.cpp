// Sondrel's window over the real pages and its drive thread, offscreen: a
// drive whose requests end with an error, selected after a healthy one,
// shows nothing of the drive before it and no value it did not give, and
// the window says what it could not read.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "utility/drive_page_set.h"
#include "utility/drive_thread.h"
#include "utility/forms/form_fixture.h"
#include "utility/forms/serve_until.h"

namespace qx::test {
namespace {

using utility::TMainForm;

constexpr const char* kSsdSettingNames[] = {"FlashmodelEdit", "ChannelEdit", "CapacityEdit", "DriverEdit",
                                       "ResPerEdit",     "EccReadEdit", "EccCopyEdit",  "WearLevelingEdit",
                                       "BankMapEdit",    "FwEdit",      "SupportEdit1", "SupportEdit2"};

class FailingDriveFormTest : public UtilityFormFixture {
protected:
    static sim::DriveConfig Drive(const char* serial, const char* part, std::uint8_t channels) {
        sim::DriveConfig c = Produced(serial);
        c.systemModel = "849";
        c.partNumber = part;
        c.channels = channels;
        return c;
    }
    // A read, then B selected with its fault: what B's read leaves.
    TMainForm& ReadAThenB(const sim::FaultRule& fault) {
        Add(UsbPath(0), Drive("AAAA", "QXAAAA1111", 4));
        sim::SimDrive& b = Add(UsbPath(1), Drive("BBBB", "QXBBBB2222", 2));
        TMainForm& form = NewForm(pages_, &thread_);
        form.show();
        EXPECT_TRUE(ServeUntil([&] { return !form.Logic().Busy(); }));
        form.SelectRow(0);
        EXPECT_TRUE(ServeUntil([&] { return !form.Logic().Busy(); }));
        EXPECT_EQ(Edit("FlashmodelEdit"), "Flash model : QXAAAA1111 (Toshiba)\r\n");
        b.AddFault(fault);
        form.SelectRow(1);
        EXPECT_TRUE(ServeUntil([&] { return !form.Logic().Busy(); }));
        return form;
    }
    std::string Edit(const char* name) const {
        auto* e = form_->findChild<QLineEdit*>(name);
        EXPECT_NE(e, nullptr) << name;
        return e ? e->text().toStdString() : std::string();
    }

    utility::DrivePageSet pages_;
    utility::DriveThread thread_;
};

TEST_F(FailingDriveFormTest, ADriveThatAnswersNothingShowsNothingOfTheDriveBefore) {
    ReadAThenB(sim::FaultRule::Of(sim::FaultKind::CheckCondition));
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Can't find code block."});
    for (const char* name : kSsdSettingNames) EXPECT_EQ(Edit(name), "") << name;
    EXPECT_TRUE(form_->grab().save(QString(QX_BIN_DIR) + "/../sondrel_silent_drive.png"));
}

TEST_F(FailingDriveFormTest, FieldsADriveDidNotGiveSayNotRead) {
    ReadAThenB(sim::FaultRule::Of(sim::FaultKind::AtaError).OnVendorSub(0x04));
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"Not read from the drive: the information page."});
    EXPECT_EQ(Edit("FlashmodelEdit"), "Flash model : not read (Toshiba)\r\n");
    EXPECT_EQ(Edit("DriverEdit"), "IO drive current : not read\r\n");
    EXPECT_EQ(Edit("ResPerEdit"), "Defect block percentage : not read, Reserved block percentage : not read\r\n");
    EXPECT_EQ(Edit("ChannelEdit"), "Channel number : 2      Total bank : 2");
    EXPECT_TRUE(form_->grab().save(QString(QX_BIN_DIR) + "/../sondrel_not_read.png"));
}

}  // namespace
}  // namespace qx::test
