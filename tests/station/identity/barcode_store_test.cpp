// The bar-code dialog's requests and the one store behind its OK, reached
// through the prompter as the device refresh asks.
#include <gtest/gtest.h>

#include <algorithm>

#include "station/identity/barcode_request.h"
#include "station/identity/barcode_store.h"
#include "station/identity/identity_fixture.h"
#include "support/temp_dir.h"
#include "ui/scripted_prompter.h"

namespace qx::test {
namespace {

using station::BarcodeContext;
using ui::BarcodeAnswer;

struct RequestCase {
    int kind;
    bool shared;
    const char* caption;
    const char* label1;
    const char* label2;
    std::size_t max1, max2;
};

// Every case asks for port 3, which the captions show as Port4 because they count ports from 1.
// The shared mode drops that suffix for kinds 1, 3 and 4 but keeps it for kind 2.
TEST(BarcodeRequestTest, CaptionsLabelsAndLimitsByKindAndMode) {
    const RequestCase cases[] = {
        {1, false, "Please Input the SN(Port4)", "Serial Number", "", 39, 0},
        {1, true, "Please Input the SN", "Serial Number", "", 39, 0},
        {2, false, "Please Input the WWN or UID(Port4)", "WWN or UID", "", 17, 0},
        {2, true, "Please Input the WWN or UID(Port4)", "WWN or UID", "", 17, 0},
        {3, false, "Please Input the PPID(Port4)", "Customer P/N(PPID)", "", 23, 0},
        {3, true, "Please Input the PPID", "Customer P/N(PPID)", "", 23, 0},
        {4, false, "Please Input the SN and PPID(Port4)", "Serial Number", "Customer P/N(PPID)", 39, 23},
        {4, true, "Please Input the SN and PPID", "Serial Number", "Customer P/N(PPID)", 39, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.shared ? " shared" : " per port"));
        // The third argument selects shared mode. The request is built without showing a dialog,
        // so only its texts and limits are checked here.
        const ui::BarcodeRequest r = station::BarcodeRequestFor(c.kind, 3, c.shared);
        EXPECT_EQ(r.caption, c.caption);
        EXPECT_EQ(r.label1, c.label1);
        EXPECT_EQ(r.label2, c.label2);
        EXPECT_EQ(r.maxLength1, c.max1);
        EXPECT_EQ(r.maxLength2, c.max2);
        // A new request always starts with an empty first field, so the operator never sees the
        // previous code prefilled.
        EXPECT_EQ(r.text1, "");
    }
}

// Each Ask sets the dialog's kind and port on the bar-code state, queues one scripted answer and
// runs the dialog through a fresh context, in the same way as the device refresh.
class BarcodeStoreTest : public IdentityFixture {
protected:
    void SetUp() override {
        IdentityFixture::SetUp();
        // The client path does not exist, so any MES query made from these tests fails to start
        // unless a test points the program elsewhere.
        mes_.program = "/nonexistent/mes-client";
        mes_.server = "10.1.2.3";
        mes_.workFolder = work_.path().string();
    }
    // A std::nullopt answer plays the operator pressing Cancel.
    void Ask(int kind, int port, std::optional<BarcodeAnswer> answer) {
        barcodes_->InputBoxKind = kind;
        barcodes_->InputBoxPort = port;
        prompter_.Answer(std::move(answer));
        BarcodeContext ctx{*barcodes_, *settings_, prompter_, mes_};
        station::ShowBarcodeDialog(ctx);
    }
    // These helpers read the dialog's per-port buffers. The tests compare them with Sn, Wwn and
    // Ppid to check that one OK writes both the buffer and the port's record.
    std::string PortSn(int p) const { return barcodes_->PortBarcodeSN[static_cast<std::size_t>(p)].data(); }
    std::string PortWwn(int p) const { return barcodes_->PortBarcodeWWN[static_cast<std::size_t>(p)].data(); }
    std::string PortPpid(int p) const { return barcodes_->PortBarcodePPID[static_cast<std::size_t>(p)].data(); }

    TempDir work_;
    ui::ScriptedPrompter prompter_;
    station::MesClient mes_;
};

// Ports are indexed from 0 here, so port 3 is the one the caption calls Port4.
TEST_F(BarcodeStoreTest, PerPortCodesGoToThePortsBuffersAndRecord) {
    Ask(1, 3, BarcodeAnswer{"SN-PORT4", ""});
    Ask(2, 3, BarcodeAnswer{"5000C500DEADBEEF", ""});
    Ask(3, 3, BarcodeAnswer{"PPID-4", ""});
    EXPECT_EQ(PortSn(3), "SN-PORT4");
    EXPECT_EQ(Sn(3), "SN-PORT4");
    EXPECT_EQ(PortWwn(3), "5000C500DEADBEEF");
    EXPECT_EQ(Wwn(3), "5000C500DEADBEEF");
    EXPECT_EQ(PortPpid(3), "PPID-4");
    EXPECT_EQ(Ppid(3), "PPID-4");
    // Kind 4 takes both fields of a single answer: the serial number from the first and the PPID
    // from the second.
    Ask(4, 5, BarcodeAnswer{"SN-PORT6", "PPID-6"});
    EXPECT_EQ(Sn(5), "SN-PORT6");
    EXPECT_EQ(Ppid(5), "PPID-6");
    // One record per Ask. Record 3 is the kind-4 prompt, the only one with a second label.
    ASSERT_EQ(prompter_.Records().size(), 4u);
    EXPECT_EQ(prompter_.Records()[0].caption, "Please Input the SN(Port4)");
    EXPECT_EQ(prompter_.Records()[3].barcode.label2, "Customer P/N(PPID)");
}

TEST_F(BarcodeStoreTest, SharedCodesGoToTheSharedBuffersOnly) {
    // BarCodeInputMode 1 selects the shared mode.
    settings_->BarCodeInputMode = 1;
    Ask(4, 0, BarcodeAnswer{"SHARED-SN", "SHARED-PPID"});
    EXPECT_STREQ(barcodes_->SharedBarcodeSN.data(), "SHARED-SN");
    EXPECT_STREQ(barcodes_->SharedBarcodePPID.data(), "SHARED-PPID");
    // A shared answer touches neither port 0's buffer nor its record.
    EXPECT_EQ(PortSn(0), "");
    EXPECT_EQ(Sn(0), "");
    Ask(2, 0, BarcodeAnswer{"UID-1", ""});   // a WWN is always the port's own
    EXPECT_EQ(Wwn(0), "UID-1");
}

// Cancel keeps the earlier code, while OK on an empty field overwrites it with an empty text.
TEST_F(BarcodeStoreTest, CancelStoresNothingAndAnEmptyFieldStoresAnEmptyText) {
    Ask(1, 2, BarcodeAnswer{"FIRST", ""});
    Ask(1, 2, std::nullopt);
    EXPECT_EQ(Sn(2), "FIRST");
    Ask(1, 2, BarcodeAnswer{"", ""});
    EXPECT_EQ(PortSn(2), "");
    EXPECT_EQ(Sn(2), "");
}

// (A serial number longer than a drive carries never gets this far: its
// prompt asks again, below.)
TEST_F(BarcodeStoreTest, TextsLongerThanTheirBuffersAreRefusedWhole) {
    // Twenty serial characters and 23 PPID characters both fit, so both are stored as given.
    Ask(4, 1, BarcodeAnswer{std::string(20, 'S'), std::string(23, 'P')});
    EXPECT_EQ(Sn(1), std::string(20, 'S'));
    EXPECT_EQ(Ppid(1), std::string(23, 'P'));
    // Twenty-five PPID characters exceed the limit of 23. The PPID buffer ends empty rather than
    // cut or left at the earlier 23 characters, while the serial from the same answer is still
    // stored.
    Ask(4, 1, BarcodeAnswer{"SN-2", std::string(25, 'P')});
    EXPECT_EQ(Sn(1), "SN-2");
    EXPECT_EQ(PortPpid(1), "");
    // Eighteen characters exceed the WWN limit of 17, so the record's WWN ends empty.
    Ask(2, 1, BarcodeAnswer{std::string(18, 'W'), ""});
    EXPECT_EQ(Wwn(1), "");
}

// A drive carries 20 characters of its serial number (22 where the WWN
// derivation drops the first two): a longer code is refused in its prompt,
// which says why and asks again, in both modes and with or without the
// PPID beside it; the code scanned next is the one taken.
TEST_F(BarcodeStoreTest, ASerialLongerThanADriveCarriesIsAskedForAgain) {
    // A nonzero carried means the first code is refused, and carried is the limit quoted in the
    // warning.
    struct Case {
        int kind;
        bool shared;
        int deriveMode;   // -1: no WWN derivation
        std::size_t length;
        std::size_t carried;   // 0: taken as scanned
    };
    // The cases show modes 2 and 3 raising the limit from 20 to 22: 22 characters pass in mode 2,
    // while 23 are refused with 22 quoted in mode 3. Modes 0 and 1 keep 20, and length 0 is taken
    // as an empty code.
    const Case cases[] = {
        {1, false, -1, 0, 0},   {1, false, -1, 19, 0},  {1, false, -1, 20, 0},  {1, false, -1, 21, 20},
        {1, false, -1, 39, 20}, {1, false, -1, 45, 20}, {1, true, -1, 20, 0},   {1, true, -1, 21, 20},
        {4, false, -1, 20, 0},  {4, false, -1, 21, 20}, {4, true, -1, 19, 0},   {4, true, -1, 21, 20},
        {1, false, 2, 22, 0},   {1, false, 3, 23, 22},  {1, false, 1, 21, 20},  {1, false, 0, 21, 20},
    };
    // The code is a prefix of this text, so it can be up to 50 characters long, enough for the
    // 45-character case.
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.shared ? " shared" : " per port") + ", mode " +
                     std::to_string(c.deriveMode) + ", " + std::to_string(c.length) + " characters");
        // The port table and bar-code state are reset per case so an earlier case's stored code
        // cannot satisfy a later expectation.
        ClearPortTable(ActivePortTable);
        *barcodes_ = station::BarcodeState{};
        settings_->BarCodeInputMode = c.shared ? 1 : 0;
        settings_->EnRudavuzSnToWWN = c.deriveMode >= 0;
        // std::max turns the -1 sentinel into 0 for the unsigned mode field, whose value does not
        // matter while derivation is off.
        settings_->RudavuzSnToWWNMode = static_cast<std::uint8_t>(std::max(c.deriveMode, 0));
        prompter_.Clear();
        const std::string code = digits.substr(0, c.length);
        prompter_.Answer(std::optional<BarcodeAnswer>(BarcodeAnswer{code, "PPID-1"}));
        // A refused code is followed by the warning box's OK and a second scan. That second scan's
        // PPID replaces PPID-1, as checked below.
        if (c.carried) {
            prompter_.Answer(ui::BoxAnswer::Ok);
            prompter_.Answer(std::optional<BarcodeAnswer>(BarcodeAnswer{"SN-AGAIN", "PPID-2"}));
        }
        barcodes_->InputBoxKind = c.kind;
        barcodes_->InputBoxPort = 2;
        BarcodeContext ctx{*barcodes_, *settings_, prompter_, mes_};
        station::ShowBarcodeDialog(ctx);

        const std::string taken = c.carried ? "SN-AGAIN" : code;
        EXPECT_EQ(c.shared ? std::string(barcodes_->SharedBarcodeSN.data()) : PortSn(2), taken);
        // In shared mode the port's record stays empty; only the shared buffer takes the code.
        EXPECT_EQ(Sn(2), c.shared ? "" : taken);
        if (c.kind == 4) {
            EXPECT_EQ(c.shared ? std::string(barcodes_->SharedBarcodePPID.data()) : PortPpid(2),
                      c.carried ? "PPID-2" : "PPID-1");
        }
        const auto& records = prompter_.Records();
        // An accepted code leaves one record. A refused one leaves three: the first prompt, the
        // warning and the repeated prompt.
        ASSERT_EQ(records.size(), c.carried ? 3u : 1u);
        EXPECT_FALSE(barcodes_->DialogVisible);
        if (!c.carried) continue;
        EXPECT_EQ(records[1].kind, ui::PromptKind::Box);
        EXPECT_EQ(records[1].caption, "Warning");
        // For example, kind 1 per port with 21 characters gives "The SN is longer than 20
        // characters (21)!! Please Input the SN again."
        EXPECT_EQ(records[1].text, "The SN is longer than " + std::to_string(c.carried) + " characters (" +
                                       std::to_string(c.length) + ")!! Please Input the SN again.");
        EXPECT_EQ(records[2].kind, ui::PromptKind::Barcode);
        EXPECT_EQ(records[2].caption, records[0].caption);
    }
}

// Cancelled after a refusal, the prompt stores nothing; an answer that
// reaches the store some other way is refused there as well.
TEST_F(BarcodeStoreTest, ARefusedSerialIsNeverStored) {
    Ask(1, 0, BarcodeAnswer{"OLD-CODE", ""});
    // These two queued answers are used before the cancel that the next Ask queues. The sequence
    // is a 21-character scan, OK on the warning, and then Cancel on the repeated prompt.
    prompter_.Answer(std::optional<BarcodeAnswer>(BarcodeAnswer{std::string(21, 'L'), ""}));
    prompter_.Answer(ui::BoxAnswer::Ok);
    Ask(1, 0, std::nullopt);
    EXPECT_EQ(PortSn(0), "OLD-CODE");
    EXPECT_EQ(Sn(0), "OLD-CODE");

    barcodes_->InputBoxKind = 1;
    barcodes_->InputBoxPort = 0;
    BarcodeContext ctx{*barcodes_, *settings_, prompter_, mes_};
    // This calls the store directly, skipping the prompt's check. The refused serial clears port
    // 0's buffer and record instead of leaving OLD-CODE.
    station::StoreBarcodeAnswer(ctx, BarcodeAnswer{std::string(21, 'L'), ""});
    EXPECT_EQ(PortSn(0), "");
    EXPECT_EQ(Sn(0), "");
}

TEST_F(BarcodeStoreTest, ScannedSerialsAskTheMesWithEnADATAWWN) {
    settings_->EnADATAWWN = 1;
    Ask(1, 3, BarcodeAnswer{"SN-PORT4", ""});
    // The client here cannot start: the operator is told, nothing is stored.
    ASSERT_EQ(prompter_.Records().size(), 2u);
    EXPECT_EQ(prompter_.Records()[1].caption, "Warning");
    // The scanned serial still reaches the record; only the WWN the MES would supply stays empty.
    EXPECT_EQ(Sn(3), "SN-PORT4");
    EXPECT_EQ(Wwn(3), "");
}

TEST_F(BarcodeStoreTest, SharedKindFollowsTheSwitches) {
    // With neither EnBarCode nor EnPPID set the kind is none. Each switch adds its field, and both
    // together give the SN-and-PPID kind.
    EXPECT_EQ(station::SharedBarcodeKind(*settings_), station::kBarcodeNone);
    settings_->EnBarCode = 1;
    EXPECT_EQ(station::SharedBarcodeKind(*settings_), station::kBarcodeSn);
    settings_->EnPPID = 1;
    EXPECT_EQ(station::SharedBarcodeKind(*settings_), station::kBarcodeSnPpid);
    settings_->EnBarCode = 0;
    EXPECT_EQ(station::SharedBarcodeKind(*settings_), station::kBarcodePpid);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

TEST_F(BarcodeStoreTest, AScannedSerialFetchesItsWwnFromTheMesInBothModes) {
    // QX_FAKE_MES_CLIENT names a client program that answers the query, unlike the missing program
    // set in SetUp.
    mes_.program = QX_FAKE_MES_CLIENT;
    settings_->EnADATAWWN = 1;
    for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(mode);
        // Mode 0 is per port and mode 1 shared. The WWN lands in port 4's record and buffer in
        // both.
        settings_->BarCodeInputMode = mode;
        // Clearing the table between modes stops the first mode's WWN from satisfying the second.
        ClearPortTable(ActivePortTable);
        Ask(1, 4, BarcodeAnswer{"SN-PORT5", ""});
        EXPECT_EQ(Wwn(4), "5000C500A1B2C3D4");
        EXPECT_EQ(PortWwn(4), "5000C500A1B2C3D4");
    }
    // Records accumulate over both modes: one prompt per Ask, with no client warning added.
    EXPECT_EQ(prompter_.Records().size(), 2u) << "two bar-code prompts, no warning";
}

}  // namespace
}  // namespace qx::test
