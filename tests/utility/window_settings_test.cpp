// The window's own settings, hot keys, timer and special mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "utility/support/utility_rack_fixture.h"
#include "utility/hot_keys.h"
#include "utility/page_index.h"
#include "utility/utility_settings.h"

namespace qx::test {
namespace {

using utility::HotKey;

// Each case writes its text as Sondrel.ini in a fresh folder, or writes no file, then loads. For
// example "0x10" and "$F" give 16 and 15. A malformed value, or one outside the int range, gives
// the default 0 for that key.
TEST(UtilitySettings, SondrelIniIsReadWithDefaults) {
    struct Case {
        const char* name;
        const char* text;   // nullptr: no file
        int resetSmart, remapRelation;
    };
    const Case cases[] = {
        {"absent", nullptr, 0, 0},
        {"empty", "", 0, 0},
        {"both set", "[Setting]\r\nEnResetSmart=1\r\nEnRemapRelation=2\r\n", 1, 2},
        {"names in any case, hex", "[setting]\nenresetsmart=0x10\nENREMAPRELATION=$F\n", 16, 15},
        {"non-numeric gives the default", "[Setting]\nEnResetSmart=yes\nEnRemapRelation=1x\n", 0, 0},
        {"first key wins", "[Setting]\nEnResetSmart=3\nEnResetSmart=4\n", 3, 0},
        {"other section", "[Other]\nEnResetSmart=1\n", 0, 0},
        {"negative, both bases", "[Setting]\nEnResetSmart=-5\nEnRemapRelation=-$10\n", -5, -16},
        {"int range ends", "[Setting]\nEnResetSmart=-2147483648\nEnRemapRelation=2147483647\n", INT32_MIN, INT32_MAX},
        {"beyond int range", "[Setting]\nEnResetSmart=-2147483649\nEnRemapRelation=0x80000000\n", 0, 0},
        // One sign only: a second minus is no number.
        {"two minus signs", "[Setting]\nEnResetSmart=--5\nEnRemapRelation=-+5\n", 0, 0},
        {"two minus signs at the 64-bit end", "[Setting]\nEnResetSmart=--9223372036854775808\n", 0, 0},
        {"minus after the hex mark", "[Setting]\nEnResetSmart=-x-8000000000000000\nEnRemapRelation=$-1\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Binary mode keeps the "\r\n" line ends exactly as the case gives them.
        if (c.text) std::ofstream(dir.file("Sondrel.ini"), std::ios::binary) << c.text;
        const auto s = utility::LoadUtilitySettings(dir.path());
        // No refusal pointer is passed here, and every case must still load, including the absent
        // file and the empty one.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->EnResetSmart, c.resetSmart);
        EXPECT_EQ(s->EnRemapRelation, c.remapRelation);
        // Comparing byte for byte shows the load left the file exactly as written.
        if (c.text) {
            std::ifstream in(dir.file("Sondrel.ini"), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text) << "never written";
        }
    }
}

// A Sondrel.ini that is there but cannot be read is no missing one: the
// factory's EnResetSmart=1 must not turn silently into the default. The
// load refuses with one line naming the file and why, and leaves it as it
// was; only a missing file gives the defaults, silently.
TEST(UtilitySettings, AFileThatIsThereButCannotBeReadIsRefusedNotTakenForMissing) {
    // The factory content whose EnResetSmart=1 must not quietly become the default.
    constexpr char kFactory[] = "[Setting]\r\nEnResetSmart=1\r\n";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file)> make;
        const char* reason;
    };
    // Each case puts something at the name Sondrel.ini that exists but cannot be read. It is
    // paired with the text expected inside the refusal's parentheses.
    const Case cases[] = {
        {"a FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
         "not a regular file"},
        {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
         "not a regular file"},
        {"a link to nothing", [](const std::filesystem::path& f) { std::filesystem::create_symlink("gone.ini", f); },
         "No such file or directory"},
        // Read as another user than root (see other_user.h): root reads a
        // mode 000 file all the same.
        {"no permission",
         [&](const std::filesystem::path& f) {
             // The file gets the factory content first, so the final check can show it survived
             // the refused load unchanged.
             std::ofstream(f, std::ios::binary) << kFactory;
             GiveToUser(f);
             ::chmod(f.c_str(), 0);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GiveToUser(dir.path());
        const std::filesystem::path file = dir.path() / "Sondrel.ini";
        c.make(file);
        // lstat describes a symbolic link itself rather than its missing target. The inode and
        // mode taken before and after show that the load neither replaced nor changed what stood
        // at the name.
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        // For the folder case this is "Cannot read the settings file <dir>/Sondrel.ini (not a
        // regular file)".
        const std::string expected = "Cannot read the settings file " + file.string() + " (" + c.reason + ")";
        // In a child: a reader that opened the FIFO would wait there.
        EXPECT_EQ(RunAsUser(-1,
                            [&] {
                                // The child passes only if the load returns no settings and the
                                // refusal matches the expected line exactly.
                                std::string refusal;
                                return !utility::LoadUtilitySettings(dir.path(), &refusal) && refusal == expected;
                            }),
                  ChildOutcome::True)
            << expected;
        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file at the name";
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Only the no-permission case leaves a regular file. Its mode is opened again so the test
        // can read it back and show its contents are unchanged.
        if (S_ISREG(after.st_mode)) {
            ::chmod(file.c_str(), 0644);
            std::ifstream in(file, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kFactory) << "never written";
        }
    }

    // The missing-file case collects traces, to show that a missing file gives the defaults with
    // no trace, no refusal and no file created.
    TempDir dir;
    std::vector<std::string> traces;
    platform::SetTraceSink([&](std::string_view t) { traces.emplace_back(t); });
    std::string refusal;
    const auto missing = utility::LoadUtilitySettings(dir.path(), &refusal);
    platform::SetTraceSink({});
    ASSERT_TRUE(missing) << "a missing file gives the defaults";
    EXPECT_EQ(missing->EnResetSmart, 0);
    EXPECT_TRUE(refusal.empty()) << refusal;
    EXPECT_TRUE(traces.empty()) << "silently";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Sondrel.ini")) << "not created";
}

// HotKeyButton maps a page and a key to the name of the button it presses. An empty name means the
// key does nothing on that page, as with AltS on the SSD info page or CtrlS on the device info and
// diagnose pages.
TEST(HotKeys, EachKeyPressesItsPagesButton) {
    struct Case {
        int page;
        HotKey key;
        const char* button;
    };
    const Case cases[] = {
        {utility::kPageSsdInfo, HotKey::CtrlS, "DpdFTLSaveBn"},
        {utility::kPageSsdInfo, HotKey::AltS, ""},
        {utility::kPageSsdInfo, HotKey::CtrlG, ""},
        {utility::kPageEraseCount, HotKey::CtrlS, "DetailSaveBn"},
        {utility::kPageBadBlockInfo, HotKey::CtrlS, "SavebadblockinfoBn"},
        {utility::kPageBadBlockInfo, HotKey::AltS, "SavebadblockDetailBn"},
        {utility::kPageSmartInfo, HotKey::CtrlS, "SaveSmartInfoBn"},
        {utility::kPageSmartInfo, HotKey::CtrlG, "GetSmartInfoBn"},
        {utility::kPageSmartInfo, HotKey::CtrlR, ""},
        {utility::kPageDeviceInfo, HotKey::CtrlS, ""},
        {utility::kPageUartLog, HotKey::CtrlS, "UartLogSaveBtn"},
        {utility::kPageUartLog, HotKey::AltS, "DbgErrLogSaveBtn"},
        {utility::kPageUartLog, HotKey::CtrlG, ""},
        {utility::kPageDiagnose, HotKey::CtrlS, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utility::HotKeyButton(c.page, c.key), c.button) << c.page;
}

// The gate starts registered, and each Tick says whether the window is in front. A trace appears
// only when that changes: a first tick in front is silent, leaving disables with a trace, staying
// out is silent, and returning enables with a trace.
TEST(HotKeys, TimerHoldsThemOnlyWhileTheWindowIsInFront) {
    std::vector<std::string> traces;
    platform::SetTraceSink([&](std::string_view t) { traces.emplace_back(t); });
    utility::HotKeyGate gate;
    struct Step {
        bool inFront;
        bool registered;
        const char* trace;   // nullptr: none
    };
    const Step steps[] = {{true, true, nullptr},
                          {false, false, "######### - Disable hotkey!"},
                          {false, false, nullptr},
                          {true, true, "######### - Enable hotkey!"},
                          {true, true, nullptr}};
    EXPECT_TRUE(gate.Registered());
    for (const Step& s : steps) {
        // Traces are cleared before each tick, so each step's expected list covers that tick
        // alone.
        traces.clear();
        gate.Tick(s.inFront);
        EXPECT_EQ(gate.Registered(), s.registered);
        EXPECT_EQ(traces, s.trace ? std::vector<std::string>{s.trace} : std::vector<std::string>{});
    }
    platform::SetTraceSink({});
}

// The class adds nothing to UtilityRackFixture and only groups these tests under their own name.
class SpecialModeTest : public UtilityRackFixture {};

TEST_F(SpecialModeTest, OnlyACtrlClickEntersItAndEachSaysSo) {
    TempDir work(true);
    auto& logic = Logic();
    // A plain click leaves the mode off and shows no message. The UART log page stays hidden, even
    // though the recording view starts with every page visible, so the logic itself hid it.
    logic.SpecialTipShapeMouseDown(false);
    EXPECT_FALSE(logic.SpecialMode());
    EXPECT_TRUE(prompter_.Texts().empty());
    EXPECT_FALSE(view_.PageVisible(utility::kPageUartLog));
    // Two ctrl-clicks in a row each show "Enter Special mode". They leave the mode on, turn on
    // both DumpDebugFile and DebugToFile, and show the UART log page.
    for (int i = 0; i < 2; ++i) logic.SpecialTipShapeMouseDown(true);
    EXPECT_TRUE(logic.SpecialMode());
    EXPECT_TRUE(DumpDebugFile.load());
    EXPECT_TRUE(DebugToFile.load());
    EXPECT_TRUE(view_.PageVisible(utility::kPageUartLog));
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{"Enter Special mode", "Enter Special mode"}));
}

// Each Answer queues the reply to the next file dialog: first a path, then an empty optional
// standing for a cancel.
TEST_F(SpecialModeTest, DpdFtlSaveWritesTheMemoWithCrLfOrNothing) {
    auto& logic = Logic();
    view_.SetLines(utility::MemoId::DpdFTLMemo, {"<0500>00", "<0510>01"});
    prompter_.Answer(std::optional<std::string>(folder_.file("out.txt")));
    logic.DpdFTLSaveBnClick();
    prompter_.Answer(std::optional<std::string>());   // cancelled
    logic.DpdFTLSaveBnClick();
    // Both clicks opened a save dialog, the cancelled one included. The first dialog proposes
    // "DPDFTL" with the txt extension and filter, and starts in the logic's FolderText.
    const auto records = prompter_.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].file.kind, ui::FileDialogKind::Save);
    EXPECT_EQ(records[0].file.fileName, "DPDFTL");
    EXPECT_EQ(records[0].file.defaultExt, "txt");
    EXPECT_EQ(records[0].file.filter, "*.txt");
    EXPECT_EQ(records[0].file.folder, logic.FolderText());
    std::ifstream in(folder_.file("out.txt"), std::ios::binary);
    // Every memo line ends in CRLF, the last one included.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<0500>00\r\n<0510>01\r\n");
    // The folder holds only out.txt, so the cancelled save wrote nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

}  // namespace
}  // namespace qx::test
