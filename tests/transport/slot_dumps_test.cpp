// A slot's dumps that cannot be written: noted with that slot alone (never
// process-wide, so 50 drives' lists stay apart), each name once and at most
// kMaxUnwrittenDumps names, until the program takes them to tell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qxlib/base/switches.h"
#include "qxlib/transport/device_slot.h"
#include "qxlib/transport/slot_transfer.h"
#include "support/temp_dir.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using Dumps = std::vector<std::pair<std::string, std::string>>;

// The slot's list as name and reason pairs; the list is then empty.
Dumps Take(int slot) {
    Dumps out;
    for (UnwrittenDump& d : TakeUnwrittenDumps(slot)) out.emplace_back(std::move(d.path), std::move(d.reason));
    return out;
}

constexpr char kBlocked[] = "not a regular file";

class SlotDumpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int s : {kOne, kOther}) TakeUnwrittenDumps(s);
        // Folders in the way of the names the tests dump.
        for (const char* name : {"11_WCM.raw", "M_GDP.raw", "16_QX1.txt"}) fs::create_directory(dir_.path() / name);
    }
    void TearDown() override {
        DumpDebugFile = false;
        WritableSlot(kOne)->DumpDebugFile = false;   // the switch KeepSlotDumpsOn raised
        for (int s : {kOne, kOther}) TakeUnwrittenDumps(s);
    }
    static constexpr int kOne = 1;
    static constexpr int kOther = 2;
    const char data_[4] = {'d', 'u', 'm', 'p'};
    test::TempDir dir_{true};
};

TEST_F(SlotDumpsTest, EachSlotKeepsItsOwnUnwrittenDumpsUntilTaken) {
    // The slot's own switch: only its dumps are written, so only it notes.
    KeepSlotDumpsOn(kOne);
    WriteDebugDump(kOne, "11_WCM.raw", data_, sizeof data_);
    WriteDebugDump(kOther, "11_WCM.raw", data_, sizeof data_);
    WriteDebugDump(kOne, "InfoPage.raw", data_, sizeof data_);
    // Written whatever the switches say.
    WriteDumpFile(kOther, "M_GDP.raw", data_, sizeof data_);

    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "InfoPage.raw"));
    EXPECT_EQ(Take(kOne), (Dumps{{"11_WCM.raw", kBlocked}}));
    EXPECT_EQ(Take(kOther), (Dumps{{"M_GDP.raw", kBlocked}}));
    EXPECT_TRUE(TakeUnwrittenDumps(kOne).empty()) << "a take empties the list";

    // Outside the table the dump is still tried, but nothing is kept.
    WriteDumpFile(-1, "16_QX1.txt", data_, sizeof data_);
    WriteDumpFile(kSlotCount, "16_QX1.txt", data_, sizeof data_);
    EXPECT_TRUE(TakeUnwrittenDumps(-1).empty());
    EXPECT_TRUE(TakeUnwrittenDumps(kSlotCount).empty());
}

TEST_F(SlotDumpsTest, ANameIsNotedOnceAndTheListIsBounded) {
    DumpDebugFile = true;
    // A dump rewritten at every download fails alike every time.
    for (int i = 0; i < 3; ++i) WriteDebugDump(kOne, "11_WCM.raw", data_, sizeof data_);
    WriteDebugDump(kOne, "16_QX1.txt", data_, sizeof data_);
    EXPECT_EQ(Take(kOne), (Dumps{{"11_WCM.raw", kBlocked}, {"16_QX1.txt", kBlocked}}));

    // A drive dumping numbered names without end.
    fs::remove(dir_.path() / "11_WCM.raw");
    for (std::size_t i = 0; i < kMaxUnwrittenDumps + 10; ++i) {
        const std::string name = "no_folder/11_WCM_" + std::to_string(i) + ".raw";
        WriteDebugDump(kOne, name.c_str(), data_, sizeof data_);
    }
    const Dumps kept = Take(kOne);
    ASSERT_EQ(kept.size(), kMaxUnwrittenDumps);
    EXPECT_EQ(kept.front(), (Dumps::value_type{"no_folder/11_WCM_0.raw", "open: No such file or directory"}));
    EXPECT_EQ(kept.back().first, "no_folder/11_WCM_" + std::to_string(kMaxUnwrittenDumps - 1) + ".raw");
}

}  // namespace
}  // namespace qx
