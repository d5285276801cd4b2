// Runs of the firmware download alone, through the library, on the two
// simulated drives (port p is slot p): the system firmware in the program's
// folder as the SATA bin, special mode, serial numbers from QX0001. A test
// prepares the drives (PrepareDrive) before each START press.
#pragma once

#include <cstdio>
#include <filesystem>

#include "firmware/firmware_fixture.h"
#include "qxlib/error_items/item_numbers.h"
#include "station/rack_engine.h"

namespace qx::test {

class DownloadRunFixture : public FirmwareFixture {
protected:
    void SetUp() override {
        FirmwareFixture::SetUp();
        ASSERT_TRUE(run_.Open(2));
        for (int p : kBothSlots) RackEngine::Connect(p, PathOf(p), p == kUsbSlot);
        std::filesystem::copy_file(kSystemFirmware, dir_->file("SYS_S.bin"));
        settings_.TestItemEnable = {};
        settings_.TestItemEnable[item::kDownload] = 1;
        std::snprintf(settings_.SerialNum, sizeof settings_.SerialNum, "QX0001");
        run_.state.programFolder = dir_->path().string() + "/";
        run_.state.sataBinName = "SYS_S.bin";
        run_.state.specialMode = true;
        run_.view.controls.checkedCount = 1;
        run_.view.controls.sataBin = true;
        run_.Make();
    }
    void TearDown() override {
        run_.Close();
        FirmwareFixture::TearDown();
    }

    RackEngine run_{settings_, config_};
};

}  // namespace qx::test
