/*
 * Tests reading and writing the station's settings file. LoadSettingsFile fills the shared stores
 * (global parameters, flash geometry, flash part list and window state) from an ini text, reports
 * problems through the scripted prompter and leaves a CRC text in crc_; FinishSettingsLoad runs
 * afterwards to create the log folder and, with bar codes on, call a caps-lock switch. The fixture
 * sends pc.ini and the program folder to a temporary directory holding a copy of the sample
 * Flash.ini, so every load resolves relative names there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "qxlib/settings/settings_checksum.h"
#include "settings/flash_config_fixture.h"
#include "station/flash_part_list.h"
#include "station/results/log_directory.h"
#include "station/settings/settings_load.h"
#include "station/settings/settings_window_state.h"
#include "support/temp_dir.h"
#include "ui/scripted_prompter.h"

namespace qx::station {
namespace {

class SettingsLoad : public test::FlashConfigFixture {
protected:
    // The pc.ini path and EnBatchMode are process-wide, so their values are saved before being
    // changed and put back in TearDown; otherwise later tests would read this test's temporary
    // pc.ini or batch flag. ProgramFolder ends in "/" so a relative LogPath such as "log" becomes
    // folder + "log/".
    void SetUp() override {
        FlashConfigFixture::SetUp();
        savedPcIni_ = PcIniPath();
        SetPcIniPath(dir_.file("pc.ini"));
        savedBatch_ = EnBatchMode.load();
        state_.ProgramFolder = dir_.path().string() + "/";
        std::filesystem::copy_file(QX_SOURCE_DIR "/data/Flash.ini", dir_.file("Flash.ini"));
    }
    void TearDown() override {
        SetPcIniPath(savedPcIni_);
        EnBatchMode.store(savedBatch_);
        FlashConfigFixture::TearDown();
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the path is returned and read. Binary mode keeps "\n" unchanged.
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(dir_.file(name), std::ios::binary) << text;
        return dir_.file(name);
    }
    // crc_ is an out value: "CRC32: " plus the file's CRC in hex after a load from an existing
    // file, empty when the file is missing.
    bool Load(const std::string& path) { return LoadSettingsFile(path, stores_, prompter_, crc_); }

    test::TempDir dir_;
    FlashPartList parts_;
    SettingsWindowState state_;
    // The tests read settings_, config_, parts_ and state_ after loading through stores_, so it
    // must act on those members. parts_ and state_ are declared above it and are therefore built
    // before it.
    SettingsStores stores_{settings_, config_, parts_, state_};
    ui::ScriptedPrompter prompter_;
    std::string crc_;
    std::filesystem::path savedPcIni_;
    std::uint8_t savedBatch_ = 0;
};

// The vendor and part counts (4 and 10) come from the copied Flash.ini. Load only records LogDir;
// the folder appears after FinishSettingsLoad.
TEST_F(SettingsLoad, AGoodFileLoadsEverything) {
    const std::string path =
        WriteFile("QXMPTOOL.ini", "[Setting]\nLogPath=log\n[FlashSetting]\nFlashUniName=KT64H\n[RDSetting]\nEnBatchMode=1\n");
    ASSERT_TRUE(Load(path));
    char crc[32];
    std::snprintf(crc, sizeof crc, "CRC32: %X", GetFileCRC32(path));
    EXPECT_EQ(crc_, crc);
    EXPECT_STREQ(settings_.FlashUniName, "KT64H");
    EXPECT_EQ(EnBatchMode.load(), 1);
    EXPECT_EQ(state_.FlashVendorCount, 4);
    EXPECT_EQ(state_.FlashPartCount, 10);
    EXPECT_EQ(parts_.PartCount(), 10);
    EXPECT_EQ(state_.LogDir, state_.ProgramFolder + "log/");
    EXPECT_TRUE(prompter_.Texts().empty());
    FinishSettingsLoad(stores_);
    EXPECT_TRUE(std::filesystem::is_directory(state_.LogDir));
}

// Only "log" gets the folder prefix and a trailing slash; any other value is kept exactly as
// written.
TEST_F(SettingsLoad, LogPathOtherThanLogIsUsedAsWritten) {
    ASSERT_TRUE(Load(WriteFile("a.ini", "[Setting]\nLogPath=/tmp/station_logs\n")));
    EXPECT_EQ(state_.LogDir, "/tmp/station_logs") << "a prefix: the yield file becomes a sibling";
}

// A missing file still returns true: defaults stay (flash name "WBG"), an error box is shown and
// crc_ stays empty.
TEST_F(SettingsLoad, MissingFileLoadsDefaults) {
    ASSERT_TRUE(Load(dir_.file("none.ini")));
    EXPECT_EQ(crc_, "");
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"The " + dir_.file("none.ini") +
                                                          " file cann't be found, and the application will create the file!\n"});
    EXPECT_EQ(prompter_.Records()[0].caption, "Error");
    EXPECT_EQ(prompter_.Records()[0].icon, ui::BoxIcon::Error);
    EXPECT_STREQ(settings_.FlashUniName, "WBG");
}

// Each bad text also sets EnBatchMode=1 or a flash name, so checking the stores afterwards proves
// the load rolled back or applied nothing.
TEST_F(SettingsLoad, AFailedLoadChangesNothing) {
    ASSERT_TRUE(Load(WriteFile("good.ini", "[FlashSetting]\nFlashUniName=KT64H\n")));
    const GlobalParameter before = settings_;
    const FlashConfig configBefore = config_;
    const SettingsWindowState stateBefore = state_;
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    WriteFile("broken.ini", "[Vendor]\nName00=V\n[V]\nName000=P1 PN 0x1849 2, 3\n");
    const Case cases[] = {
        {"empty part list name", "[FlashSetting]\nExtFlashFile=\nFlashUniName=AM16P\n[Setting]\nMPVersion=1\n[RDSetting]\nEnBatchMode=1\n",
         "Please make sure the flash file  exist!\n"},
        {"malformed part list", "[FlashSetting]\nExtFlashFile=broken.ini\nFlashUniName=AM16P\n[RDSetting]\nEnBatchMode=1\n",
         "Please make sure the flash file broken.ini format correct!\n[V] Name000: not a part line\n"},
        {"missing part list", "[FlashSetting]\nExtFlashFile=none.ini\n",
         "Please make sure the flash file none.ini format correct!\n" + dir_.file("none.ini") + " does not exist\n"},
    };
    for (const Case& c : cases) {
        prompter_.Clear();
        EXPECT_FALSE(Load(WriteFile("bad.ini", c.text))) << c.what;
        EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{c.message}) << c.what;
        // memcmp compares every byte of the object, padding included, so any write to it counts as
        // a change.
        EXPECT_EQ(std::memcmp(&before, &settings_, sizeof before), 0) << c.what;
        EXPECT_EQ(std::memcmp(&configBefore, &config_, sizeof config_), 0) << c.what;
        EXPECT_EQ(EnBatchMode.load(), 0) << c.what;
        EXPECT_EQ(state_.SettingsUnlocked, stateBefore.SettingsUnlocked) << c.what;
        EXPECT_EQ(parts_.PartCount(), 10) << c.what;
    }
    // The next save still writes into the good file's text.
    ASSERT_TRUE(SaveSettingsFile(dir_.file("out.ini"), stores_, prompter_));
    std::ifstream in(dir_.file("out.ini"));
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("FlashUniName=KT64H"), std::string::npos);
    EXPECT_EQ(saved.find("AM16P"), std::string::npos);
}

// A nonzero MPVersion locks the window; a later zero keeps the lock rather than restoring it.
TEST_F(SettingsLoad, MpVersionLocksAndZeroLeavesTheLock) {
    ASSERT_TRUE(Load(WriteFile("a.ini", "[Setting]\nMPVersion=0\n")));
    EXPECT_EQ(state_.SettingsUnlocked, 1);
    ASSERT_TRUE(Load(WriteFile("b.ini", "[Setting]\nMPVersion=1\n")));
    EXPECT_EQ(state_.SettingsUnlocked, 0);
    ASSERT_TRUE(Load(WriteFile("c.ini", "[Setting]\nMPVersion=0\n")));
    EXPECT_EQ(state_.SettingsUnlocked, 0) << "only the password unlocks";
}

TEST_F(SettingsLoad, PcIniGivesTheEncryptionString) {
    struct Case {
        const char* content;
        const char* expected;
    };
    // The cases show at most three characters taken from pc.ini, a newline included: "abcde\n"
    // gives "abc", and "ab\ncd" gives "ab\n".
    for (const Case c : {Case{"ab\ncd", "ab\n"}, Case{"abcde\n", "abc"}, Case{"\nxyz", "\n"}}) {
        WriteFile("pc.ini", c.content);
        settings_.EncryptionEnable = 0;
        ASSERT_TRUE(Load(WriteFile("a.ini", "")));
        EXPECT_STREQ(settings_.EncryptionString, c.expected) << c.content;
        EXPECT_EQ(settings_.EncryptionEnable, 1);
    }
}

// Relative names are joined to the program folder; names starting with "/" or a drive letter are
// used as given.
TEST_F(SettingsLoad, SavePathsAndAFailedSave) {
    EXPECT_EQ(ResolveProgramPath("/p/", "QXMPTOOL.ini"), "/p/QXMPTOOL.ini");
    EXPECT_EQ(ResolveProgramPath("/p/", "sub/a.ini"), "/p/sub/a.ini");
    EXPECT_EQ(ResolveProgramPath("/p/", "/abs/a.ini"), "/abs/a.ini");
    EXPECT_EQ(ResolveProgramPath("/p/", "c:\\cfg\\a.ini"), "c:\\cfg\\a.ini");
    ASSERT_TRUE(Load(WriteFile("a.ini", "")));
    EXPECT_TRUE(SaveSettingsFile("plain.ini", stores_, prompter_));
    EXPECT_TRUE(std::filesystem::exists(dir_.file("plain.ini")));
    const std::string blocked = dir_.file("no_such_folder/x.ini");
    EXPECT_FALSE(SaveSettingsFile(blocked, stores_, prompter_));
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"Cannot write the settings file " + blocked + " (create: No such file or directory)"});
    EXPECT_EQ(prompter_.Records()[0].caption, "Error");
}

TEST_F(SettingsLoad, LogFolderThatCannotBeMade) {
    ASSERT_TRUE(Load(WriteFile("a.ini", "[Setting]\nLogPath=" + dir_.file("a/b/") + "\n")));
    // The failure reaches the caller as an exception rather than a false return.
    EXPECT_THROW(FinishSettingsLoad(stores_), CannotCreateLogDirectory);
}

}  // namespace
}  // namespace qx::station

namespace qx::station {
namespace {

// The switch is called only when EnBarCode=1; with no switch passed, a bar-code load still
// finishes without throwing.
TEST_F(SettingsLoad, CapsLockIsSwitchedOffOnlyForBarCodes) {
    int calls = 0;
    const auto off = [&calls] { ++calls; return true; };
    ASSERT_TRUE(Load(WriteFile("a.ini", "[Setting]\nLogPath=log\nEnBarCode=0\n")));
    FinishSettingsLoad(stores_, off);
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(Load(WriteFile("b.ini", "[Setting]\nLogPath=log\nEnBarCode=1\n")));
    FinishSettingsLoad(stores_, off);
    EXPECT_EQ(calls, 1);
    FinishSettingsLoad(stores_);   // no display to switch: a trace line, no failure
}

}  // namespace
}  // namespace qx::station
