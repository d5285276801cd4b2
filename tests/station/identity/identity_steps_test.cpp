// Serial number, WWN and PPID of each started drive: where each comes from,
// how the counter and UID step, and the queue of serials that failed drives
// gave back.
#include <gtest/gtest.h>

#include <set>

#include "station/identity/identity_fixture.h"

namespace qx::test {
namespace {

using station::RunControls;

// One run as the controller drives it: the queued number for the first
// drive, then identity and stepping per started port.
std::vector<std::string> StartRun(station::IdentitySteps& steps, std::initializer_list<int> ports,
                                  RunControls controls = {true, true}, bool rebuildOnly = false) {
    // Mirrors a controller run: the queued serial is taken once, then each port is assigned, read
    // and advanced. Reading comes before AdvanceSerialNumbers so each port shows the number it was
    // given, not the next one.
    std::vector<std::string> serials;
    steps.TakeQueuedSerial(rebuildOnly);
    for (int p : ports) {
        steps.AssignPortIdentity(p);
        serials.emplace_back(PortText(ActivePortTable[static_cast<std::size_t>(p)].SerialNumber));
        steps.AdvanceSerialNumbers(rebuildOnly, controls);
    }
    return serials;
}

class IdentityStepsTest : public IdentityFixture {
protected:
    // The counter starts at SN0000A and the UID at 5000AAAA, both stepped as hexadecimal by
    // default. Download is enabled and ports 0 to 5 are connected. Tests that loop call SetUp
    // again to reset these.
    void SetUp() override {
        IdentityFixture::SetUp();
        CopyFixedText(settings_->SerialNum, "SN0000A");
        CopyFixedText(settings_->UID, "5000AAAA");
        settings_->TestItemEnable[kItemDownload] = 1;
        Connect({0, 1, 2, 3, 4, 5});
    }
};

// Each setup applies switches and codes to the settings and bar-code state before port 3 is
// assigned.
struct PrecedenceCase {
    const char* name;
    void (*setup)(GlobalParameter&, station::BarcodeState&);
    const char* serial;
    const char* wwn;
    const char* ppid;
};

TEST_F(IdentityStepsTest, AssignPortIdentityTakesEachTextFromItsStrongestSource) {
    const PrecedenceCase cases[] = {
        {"counter and UID", [](GlobalParameter&, station::BarcodeState&) {}, "SN0000A", "5000AAAA", "OLDPPID"},
        {"scanned codes ignored while their switches are off",
         [](GlobalParameter&, station::BarcodeState& b) {
             CopyFixedText(b.PortBarcodeSN[3], "SCAN3");
             CopyFixedText(b.PortBarcodeWWN[3], "WWNSCAN3");
             CopyFixedText(b.PortBarcodePPID[3], "PPID3");
         },
         "SN0000A", "5000AAAA", "OLDPPID"},
        {"bar codes win over the counter",
         [](GlobalParameter& s, station::BarcodeState& b) {
             // Bar codes are taken only with their switches on and only when the scanned text is
             // not empty, as the next case shows.
             s.EnBarCode = s.EnBarCodeWWN = s.EnPPID = 1;
             CopyFixedText(b.PortBarcodeSN[3], "SCAN3");
             CopyFixedText(b.PortBarcodeWWN[3], "WWNSCAN3");
             CopyFixedText(b.PortBarcodePPID[3], "PPID3");
         },
         "SCAN3", "WWNSCAN3", "PPID3"},
        {"an empty scanned code leaves the counter",
         [](GlobalParameter& s, station::BarcodeState&) { s.EnBarCode = s.EnBarCodeWWN = s.EnPPID = 1; }, "SN0000A",
         "5000AAAA", "OLDPPID"},
        {"an MES WWN counts with EnADATAWWN",
         [](GlobalParameter& s, station::BarcodeState& b) {
             s.EnADATAWWN = 1;
             CopyFixedText(b.PortBarcodeWWN[3], "5000C500A1B2C3D4");
         },
         "SN0000A", "5000C500A1B2C3D4", "OLDPPID"},
        {"the fixed ReMP serial wins over a bar code",
         [](GlobalParameter& s, station::BarcodeState& b) {
             // With both EnBarCode and EnReMPSN on, the fixed per-port ReMP serial replaces the
             // scanned one.
             s.EnBarCode = s.EnReMPSN = 1;
             CopyFixedText(b.PortBarcodeSN[3], "SCAN3");
             CopyFixedText(s.ReMPSerialNum[3], "REMP04");
         },
         "REMP04", "5000AAAA", "OLDPPID"},
        {"update mode keeps the drive's own serial",
         [](GlobalParameter& s, station::BarcodeState&) { s.EnUpdateFirmwareMode = 1; }, "DRIVE-OWN", "5000AAAA",
         "OLDPPID"},
        {"the derived WWN comes last, from the final serial",
         [](GlobalParameter& s, station::BarcodeState& b) {
             // The scanned WWN is set too, but the WWN derived from the final serial replaces it.
             s.EnBarCode = s.EnBarCodeWWN = s.EnRudavuzSnToWWN = 1;
             s.RudavuzSnToWWNMode = 0;
             CopyFixedText(b.PortBarcodeSN[3], "ABCDEFGHI15061200042");
             CopyFixedText(b.PortBarcodeWWN[3], "WWNSCAN3");
         },
         "ABCDEFGHI15061200042", "05612002a", "OLDPPID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again per case, so switches and buffers set by the previous case do not carry
        // over.
        SetUp();
        CopyFixedText(Rec(3).SerialNumber, "DRIVE-OWN");
        // The record's old PPID stays unless an enabled, non-empty PPID bar code replaces it.
        CopyFixedText(Rec(3).Ppid, "OLDPPID");
        c.setup(*settings_, *barcodes_);
        steps_->AssignPortIdentity(3);
        EXPECT_EQ(Sn(3), c.serial);
        EXPECT_EQ(Wwn(3), c.wwn);
        EXPECT_EQ(Ppid(3), c.ppid);
    }
}

TEST_F(IdentityStepsTest, LongSourcesAreCutToTheRecordsFields) {
    settings_->EnBarCodeWWN = 1;
    CopyFixedText(barcodes_->PortBarcodeWWN[1], std::string(40, 'W'));   // cut to the buffer's 17
    steps_->AssignPortIdentity(1);
    EXPECT_EQ(Wwn(1), std::string(17, 'W'));
}

struct AdvanceCase {
    const char* name;
    RunControls controls;
    bool rebuildOnly;
    std::uint8_t download, barcode, snDecimal, uidDecimal;
    const char* serialAfter;
    const char* uidAfter;
};

// The counter and UID step only when their box is ticked, the round is not rebuild-only, download
// is enabled and EnBarCode is off. Hexadecimal steps A to B; decimal steps 0 to 1.
TEST_F(IdentityStepsTest, AdvanceSerialNumbersStepsOnlyThroughItsGates) {
    const AdvanceCase cases[] = {
        {"both boxes, hexadecimal", {true, true}, false, 1, 0, 0, 0, "SN0000B", "5000AAAB"},
        {"serial only", {true, false}, false, 1, 0, 0, 0, "SN0000B", "5000AAAA"},
        {"UID only", {false, true}, false, 1, 0, 0, 0, "SN0000A", "5000AAAB"},
        {"neither box", {false, false}, false, 1, 0, 0, 0, "SN0000A", "5000AAAA"},
        {"rebuild only", {true, true}, true, 1, 0, 0, 0, "SN0000A", "5000AAAA"},
        {"no download step", {true, true}, false, 0, 0, 0, 0, "SN0000A", "5000AAAA"},
        {"bar codes stop both", {true, true}, false, 1, 1, 0, 0, "SN0000A", "5000AAAA"},
        {"decimal", {true, true}, false, 1, 0, 1, 1, "SN00001", "50000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Decimal cases start from all-digit texts so the step from 0 to 1 is visible.
        if (c.snDecimal) CopyFixedText(settings_->SerialNum, "SN00000");
        if (c.uidDecimal) CopyFixedText(settings_->UID, "50000000");
        settings_->TestItemEnable[kItemDownload] = c.download;
        settings_->EnBarCode = c.barcode;
        settings_->SNDecimal = c.snDecimal;
        settings_->UIDDecimal = c.uidDecimal;
        steps_->AdvanceSerialNumbers(c.rebuildOnly, c.controls);
        EXPECT_EQ(Counter(), c.serialAfter);
        EXPECT_EQ(Uid(), c.uidAfter);
    }
}

TEST_F(IdentityStepsTest, ScannedSerialsDriveTheRunAndTheCounterStaysPut) {
    settings_->EnBarCode = 1;
    CopyFixedText(barcodes_->PortBarcodeSN[3], "SCANNED-3");
    // Port 2 has no scanned code and takes SN0000A from the counter, which does not step because
    // EnBarCode is on.
    const auto serials = StartRun(*steps_, {2, 3});
    EXPECT_EQ(serials, (std::vector<std::string>{"SN0000A", "SCANNED-3"}));
    EXPECT_EQ(Counter(), "SN0000A");
    EXPECT_EQ(steps_->PortBarcodeSerial(3), "SCANNED-3");
}

// The counters go to disk once the round's drives all have their identities
// and before any of them starts, past every serial and UID handed out; a
// round that moves no counter writes nothing.
TEST_F(IdentityStepsTest, TheCountersAreKeptPastTheRoundsSerialsBeforeItStarts) {
    const struct {
        const char* name;
        RunControls controls;
        std::uint8_t barcode, download;
        int keeps;
        const char* serialKept;
        const char* uidKept;
    } cases[] = {
        {"both counters", {true, true}, 0, 1, 1, "SN0000D", "5000AAAD"},
        {"the UID alone", {false, true}, 0, 1, 1, "SN0000A", "5000AAAD"},
        {"bar codes move neither", {true, true}, 1, 1, 0, "", ""},
        {"no download moves neither", {true, true}, 0, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        settings_->EnBarCode = c.barcode;
        settings_->TestItemEnable[kItemDownload] = c.download;
        int keeps = 0;
        std::string serialKept, uidKept;
        std::vector<std::string> serialsAtKeep;
        // The callback counts keeps and snapshots the counters and ports 0 to 3 at that moment.
        // Returning true reports the counters written.
        steps_->KeepCountersWith([&](std::string*) {
            ++keeps;
            serialKept = Counter();
            uidKept = Uid();
            for (int p = 0; p < 4; ++p) serialsAtKeep.push_back(Sn(p));
            return true;
        });
        steps_->TakeQueuedSerial(false);
        std::string why;
        // A round of three covers ports 0 to 2. With both boxes ticked they take A, B and C, and
        // the counters kept are already past them at D.
        EXPECT_TRUE(steps_->IssueRoundIdentities(3, false, c.controls, &why));
        EXPECT_EQ(why, "");
        EXPECT_EQ(keeps, c.keeps);
        EXPECT_EQ(serialKept, c.serialKept);
        EXPECT_EQ(uidKept, c.uidKept);
        if (c.keeps) {
            EXPECT_EQ(serialsAtKeep[0], "SN0000A") << "every drive has its serial before the counters are kept";
            // With the serial box off every drive in the round takes SN0000A, while the UID still
            // moves to D.
            EXPECT_EQ(serialsAtKeep[2], c.controls.snIncrement ? "SN0000C" : "SN0000A");
            EXPECT_EQ(serialsAtKeep[3], "") << "only the round's drives";
        }
    }
}

TEST_F(IdentityStepsTest, CheckReMPSerialsNamesTheFirstConnectedPortWithoutOne) {
    settings_->EnReMPSN = 1;
    for (auto& s : settings_->ReMPSerialNum) CopyFixedText(s, "N/A");
    for (int p : {0, 1, 2, 4, 5}) CopyFixedText(settings_->ReMPSerialNum[p], "R" + std::to_string(p));
    // N/A counts as missing, so port 3 is reported. The result is -1 once every connected port has
    // a serial or the switch is off.
    EXPECT_EQ(steps_->CheckReMPSerials(), 3);
    CopyFixedText(settings_->ReMPSerialNum[3], "R3");
    EXPECT_EQ(steps_->CheckReMPSerials(), -1);
    settings_->EnReMPSN = 0;
    CopyFixedText(settings_->ReMPSerialNum[3], "N/A");
    EXPECT_EQ(steps_->CheckReMPSerials(), -1);
}

class ReuseQueueTest : public IdentityStepsTest {
protected:
    void SetUp() override {
        IdentityStepsTest::SetUp();
        // SNErrReuse turns on the queue of serials given back by failed drives.
        settings_->SNErrReuse = 1;
    }
};

TEST_F(ReuseQueueTest, FailedSerialsComeBackFirstAndTheCounterGoesOnWhereItStood) {
    EXPECT_EQ(StartRun(*steps_, {0, 1, 2, 3}), (std::vector<std::string>{"SN0000A", "SN0000B", "SN0000C", "SN0000D"}));
    EXPECT_EQ(Counter(), "SN0000E");
    // The failed serials are queued in the order given and handed out before the counter is used
    // again.
    steps_->RebuildSnReuseQueue({"SN0000B", "SN0000D"});

    // Second run: the two failed numbers first, then new ones from the counter.
    EXPECT_EQ(StartRun(*steps_, {0, 1, 2, 3}), (std::vector<std::string>{"SN0000B", "SN0000D", "SN0000E", "SN0000F"}));
    EXPECT_EQ(Counter(), "SN00010");   // hexadecimal: F carries
    // Both queued numbers were spent, so the queue is empty.
    EXPECT_TRUE(steps_->Queue().entries.empty());
}

TEST_F(ReuseQueueTest, QueuedNumbersLeftOverStayQueuedAndTheCounterIsWhatIsSaved) {
    StartRun(*steps_, {0});
    steps_->RebuildSnReuseQueue({"Q1", "Q2", "Q3"});
    // Only one drive: Q2 was set up for a next drive that never started.
    EXPECT_EQ(StartRun(*steps_, {0}), (std::vector<std::string>{"Q1"}));
    EXPECT_EQ(Counter(), "SN0000B");   // what the window shows and the file keeps
    // Q1 failed again and goes first. Q2 and Q3, never handed out, stay queued behind it.
    steps_->RebuildSnReuseQueue({"Q1"});
    EXPECT_EQ(steps_->Queue().entries, (std::vector<std::string>{"Q1", "Q2", "Q3"}));
    EXPECT_EQ(StartRun(*steps_, {0, 1, 2, 3, 4}),
              (std::vector<std::string>{"Q1", "Q2", "Q3", "SN0000B", "SN0000C"}));
}

TEST_F(ReuseQueueTest, NoNumberIsGivenTwiceOverManyRunsWithFailures) {
    std::set<std::string> issued;
    std::vector<std::string> failedPool;
    for (int run = 0; run < 6; ++run) {
        // Each run starts five ports. A serial fails whenever (run + index) is a multiple of 3, so
        // failures land on different positions in each run.
        const auto serials = StartRun(*steps_, {0, 1, 2, 3, 4});
        std::vector<std::string> failed;
        for (std::size_t i = 0; i < serials.size(); ++i) {
            // A number handed out again must be one that failed before.
            const bool again = !issued.insert(serials[i]).second;
            if (again) {
                auto it = std::find(failedPool.begin(), failedPool.end(), serials[i]);
                ASSERT_NE(it, failedPool.end()) << serials[i] << " issued twice";
                failedPool.erase(it);
            }
            if ((run + static_cast<int>(i)) % 3 == 0) failed.push_back(serials[i]);
        }
        failedPool.insert(failedPool.end(), failed.begin(), failed.end());
        steps_->RebuildSnReuseQueue(failed);
    }
}

TEST_F(ReuseQueueTest, AQueuedNumberIsNotSpentOnADriveThatTookAnotherSerial) {
    StartRun(*steps_, {0});
    steps_->RebuildSnReuseQueue({"Q1"});
    settings_->EnReMPSN = 1;
    CopyFixedText(settings_->ReMPSerialNum[0], "REMP01");
    // Port 0 takes its ReMP serial, so Q1 stays queued and is spent by the next run that uses the
    // counter path.
    EXPECT_EQ(StartRun(*steps_, {0}), (std::vector<std::string>{"REMP01"}));
    settings_->EnReMPSN = 0;
    EXPECT_EQ(StartRun(*steps_, {0}), (std::vector<std::string>{"Q1"}));
}

TEST_F(ReuseQueueTest, RebuildOnlyAndRunsWithoutDownloadLeaveTheQueueAlone) {
    StartRun(*steps_, {0});
    steps_->RebuildSnReuseQueue({"Q1"});
    // A rebuild-only run neither spends Q1 nor steps the counter, so the run without download that
    // follows also gets SN0000B.
    EXPECT_EQ(StartRun(*steps_, {0}, {true, true}, true), (std::vector<std::string>{"SN0000B"}));
    settings_->TestItemEnable[kItemDownload] = 0;
    EXPECT_EQ(StartRun(*steps_, {0}), (std::vector<std::string>{"SN0000B"}));
    settings_->TestItemEnable[kItemDownload] = 1;
    EXPECT_EQ(StartRun(*steps_, {0}), (std::vector<std::string>{"Q1"}));
}

TEST_F(IdentityStepsTest, WithoutReuseTheQueueIsNeitherBuiltNorUsed) {
    // With reuse off, a rebuild adds nothing to the queue.
    steps_->RebuildSnReuseQueue({"Q1"});
    EXPECT_TRUE(steps_->Queue().entries.empty());
    EXPECT_EQ(StartRun(*steps_, {0}), (std::vector<std::string>{"SN0000A"}));
}

TEST_F(IdentityStepsTest, SetBarcodeEnteredMarksTheSharedCodesAsTaken) {
    steps_->SetBarcodeEntered();
    EXPECT_EQ(barcodes_->BarcodeEntered, 1);
}

// Counters that cannot reach the disk refuse the round with the file and
// why: nothing was handed out, so the counters, the queue and the ports'
// texts are as before, and the next round hands out the same numbers.
TEST_F(ReuseQueueTest, ARoundWhoseCountersCannotBeKeptHandsOutNothing) {
    // After this run the counter stands at SN0000B, the UID at 5000AAAB, and Q1 is queued.
    StartRun(*steps_, {0});
    steps_->RebuildSnReuseQueue({"Q1"});
    for (int p : {0, 1}) {
        CopyFixedText(Rec(p).SerialNumber, "OLD" + std::to_string(p));
        CopyFixedText(Rec(p).Wwn, "OLDWWN");
    }
    bool diskFull = true;
    steps_->KeepCountersWith([&](std::string* why) {
        // While diskFull is set, the callback reports the file and reason through why and returns
        // failure.
        if (diskFull) *why = "/station/QXMPTOOL.ini (No space left on device)";
        return !diskFull;
    });
    steps_->TakeQueuedSerial(false);
    std::string why;
    EXPECT_FALSE(steps_->IssueRoundIdentities(2, false, {true, true}, &why));
    // The message is kMsgCountersNotKept followed by the callback's text and a full stop.
    EXPECT_EQ(why, std::string(station::kMsgCountersNotKept) + "/station/QXMPTOOL.ini (No space left on device).");
    EXPECT_EQ(Counter(), "SN0000B");
    EXPECT_EQ(Uid(), "5000AAAB");
    EXPECT_EQ(steps_->Queue().entries, std::vector<std::string>{"Q1"});
    // The queue's next index is back at 0, so Q1 will be handed out again.
    EXPECT_EQ(steps_->Queue().next, 0u);
    EXPECT_EQ(Sn(0), "OLD0");
    EXPECT_EQ(Sn(1), "OLD1");
    EXPECT_EQ(Wwn(1), "OLDWWN");

    // Once the disk takes the counters, the same numbers are issued: Q1 from the queue, then
    // SN0000B, with the counter moving on to SN0000C.
    diskFull = false;
    steps_->TakeQueuedSerial(false);
    EXPECT_TRUE(steps_->IssueRoundIdentities(2, false, {true, true}, &why));
    EXPECT_EQ(Sn(0), "Q1");
    EXPECT_EQ(Sn(1), "SN0000B");
    EXPECT_EQ(Counter(), "SN0000C");
}

}  // namespace
}  // namespace qx::test
