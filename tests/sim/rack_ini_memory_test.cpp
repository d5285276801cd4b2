// A rack.ini as large as the loader takes costs a small multiple of its size
// to load: its lines are held once, packed, not as a pair of strings each,
// and the machine does not read and parse the file a second time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/file_bytes.h"
#include "settings/heap_limit.h"
#include "sim/rack/ini_text.h"
#include "sim/rack/rack_ini_file.h"
#include "sim/rack/sim_machine.h"
#include "support/temp_dir.h"
#include "rack_paths.h"

namespace qx::sim {
namespace {

using test::kSsdUsbPath;

namespace fs = std::filesystem;

// Lines enough for a file of about 3.6 MB, under the loader's 4 MB.
constexpr int kLines = 160000;
// What the load may take above what the child held, as a multiple of the
// file: its text while it is parsed, and the parsed lines at about the
// text's size.
constexpr std::size_t kTimesTheFile = 3;

// A drive on a USB port, then the many lines under a 4 KiB section name (a
// section the rack keeps whole and writes back), then the drive's listing.
std::string LargeRackText(const std::string& name) {
    return "[rack]\r\nversion=1\r\n[drive01]\r\npath=" + kSsdUsbPath + "\r\ncapacitySectors=131072\r\nblocksPerCe=64\r\n" +
           qx::test::ManyKeysUnder(name, kLines) + "[usb]\r\nroot=4\r\nport=0.1 drive01\r\n";
}

std::string LastKey() { return "key" + std::to_string(kLines - 1); }
std::string LastValue() { return "value" + std::to_string(kLines - 1); }

TEST(RackIniMemory, ALargeDescriptionUnderALongSectionNameLoadsWithinThreeTimesItsSize) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the race checker's address space is no measure of the heap";
#endif
    qx::test::TempDir dir;
    const std::string name(4096, 'S');
    qx::test::WriteBytes(RackIniPath(dir.path().string()), LargeRackText(name));
    const std::size_t size = fs::file_size(RackIniPath(dir.path().string()));
    ASSERT_LT(size, kRackIniLimit);
    ASSERT_GT(size, kRackIniLimit / 2);
    const std::string folder = dir.path().string();

    // The whole machine, as a program starts it.
    EXPECT_EQ(qx::test::RunWithinHeap(kTimesTheFile * size,
                                  [&] {
                                      auto machine = SimMachine::LoadFolder(folder);
                                      return machine && machine->Plugged(kSsdUsbPath);
                                  }),
              qx::test::HeapOutcome::Within);
    // The parser alone, on the text as qxrack reads it.
    EXPECT_EQ(qx::test::RunWithinHeap(kTimesTheFile * size,
                                  [&] {
                                      const auto text = ReadRackIniText(folder);
                                      if (!text) return false;
                                      const std::vector<IniSection> sections = ParseIni(*text);
                                      return sections.size() == 4 && sections[2].name == name &&
                                             sections[2].size() == static_cast<std::size_t>(kLines) &&
                                             sections[2].Find(LastKey()) == LastValue() &&
                                             sections[3].Find("port") == "0.1 drive01";
                                  }),
              qx::test::HeapOutcome::Within);

    // The section is kept whole for the next save.
    std::string error;
    auto machine = SimMachine::LoadFolder(folder, &error);
    ASSERT_TRUE(machine) << error;
    const std::vector<IniSection> kept = machine->Rack().FolderSectionsNamed({name});
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(kept[0].size(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(kept[0][0].key, "key0");
    EXPECT_EQ(kept[0][kLines - 1].value, LastValue());
}

}  // namespace
}  // namespace qx::sim
