// A run whose firmware download reaches the simulated drives, one of which
// cannot answer the program's error information after the writes (a fault
// rule, as "qxrack break DIR PATH syscall sub=6" sets one): that drive fails
// Download with D00, the other passes.
#include "qxlib/error_items/error_items.h"
#include "station/e2e/download_run_fixture.h"

namespace qx::test {
namespace {

using DownloadLastCheckRun = DownloadRunFixture;

TEST_F(DownloadLastCheckRun, TheDriveWhoseErrorInformationCannotBeReadFailsDownload) {
    for (const int broken : kBothSlots) {
        SCOPED_TRACE(broken);
        for (int p : kBothSlots) {
            PrepareDrive(p);
            DriveOf(p).ClearFaults();
        }
        DriveOf(broken).AddFault(sim::FaultRule::Of(sim::FaultKind::SyscallFails).OnVendorSub(0x06));
        run_.engine->ExecuteBtnClick();
        for (int p : kBothSlots) {
            const PortRecord& r = ActivePortTable[static_cast<std::size_t>(p)];
            EXPECT_EQ(r.StepStatus[item::kDownload], p == broken ? kStepFailed : kStepPassed) << p;
            EXPECT_EQ(r.OverallResult, p == broken ? kResultFail : kResultPass) << p;
            if (p == broken) {
                EXPECT_EQ(ErrorItemCode(r.ErrorCode), "D00");
            }
        }
    }
}

}  // namespace
}  // namespace qx::test
